#pragma once

#include <QObject>

#include <utility>

// The signal half of every state holder: one `changed` per published state. Widgets connect to it
// and repaint what changed; nothing polls.
class StateNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A retired holder has been replaced by a new one: it keeps its last state and publishes
    // nothing more, also from operations still running.
    void retire() { retired_ = true; }
    bool isRetired() const { return retired_; }

signals:
    void changed();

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
