#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <type_traits>
#include <utility>

// The signal half of every state holder: one `changed` per published state. Widgets connect to it
// and repaint what changed; nothing polls.
//
// Lifetime of objects whose coroutines outlive them; one rule each for the two kinds:
//
// - State holders are owned through std::shared_ptr, always made by `make` (the container, a
//   replaceable entry and tests alike). Every operation that waits takes `keepAlive()` before its
//   first wait, so the holder lives until its last running operation has ended; nothing after a
//   wait needs to ask whether `this` still exists. A holder that is replaced (the launch queue when
//   the login changes) or whose container goes away is retired: its running operations go on to
//   their end, but it publishes nothing more and calls out to nothing (hooks into other holders or
//   the container are skipped through `isRetired()`).
// - Widgets belong to their parent in Qt's object tree, which may delete them at any time; shared
//   ownership is not theirs to take. A widget's coroutine holds a QPointer to it and stops after
//   any wait at which the pointer has become null.
class StateNotifierBase : public QObject, public std::enable_shared_from_this<StateNotifierBase> {
    Q_OBJECT
public:
    using QObject::QObject;

    // A new holder owned the one way every holder is. It is deleted from the event loop, never from
    // inside one of its own signals or coroutines, whichever reference goes last.
    template <typename Holder, typename... Args>
    static std::shared_ptr<Holder> make(Args&&... args) {
        static_assert(std::is_base_of_v<StateNotifierBase, Holder>);
        std::shared_ptr<Holder> holder(new Holder(std::forward<Args>(args)...),
                                       [](Holder* made) { made->deleteLater(); });
        static_cast<StateNotifierBase*>(holder.get())->start();
        return holder;
    }

    // A retired holder keeps its last state, publishes nothing more and calls out to nothing, also
    // from operations still running.
    void retire() { retired_ = true; }
    bool isRetired() const { return retired_; }

    // Starts one of this holder's operations without waiting, keeping the holder alive for it.
    // Its failure goes to the central handler, unless the holder has been retired by then: a
    // holder retired with its container (the end of the program) has nobody left to tell.
    void startOwned(QCoro::Task<void> task);

signals:
    void changed();

protected:
    // The holder's own start-up steps, run by `make` once the holder is owned (a constructor
    // cannot keep itself alive for an operation it starts).
    virtual void start() {}
    // Keeps the holder alive for an operation: take it before the operation's first wait.
    std::shared_ptr<StateNotifierBase> keepAlive() { return shared_from_this(); }

private:
    bool retired_ = false;
};

// Owns one immutable state record and publishes a new copy for every change. After each wait of a
// coroutine, read `state()` anew, change the fields you own and publish: never hold a copy across a
// wait, so concurrent operations keep each other's fields.
template <typename State> class StateNotifier : public StateNotifierBase {
public:
    explicit StateNotifier(State initial = State{}, QObject* parent = nullptr)
        : StateNotifierBase(parent), state_(std::move(initial)) {}

    const State& state() const { return state_; }

protected:
    // Publishes `next`; nothing is emitted when it equals the current state or the holder is
    // retired.
    void publish(State next) {
        if (isRetired() || next == state_)
            return;
        state_ = std::move(next);
        emit changed();
    }

    // Publishes a copy of the current state changed by `edit`.
    template <typename Edit> void update(Edit&& edit) {
        State next = state_;
        std::forward<Edit>(edit)(next);
        publish(std::move(next));
    }

private:
    State state_;
};
