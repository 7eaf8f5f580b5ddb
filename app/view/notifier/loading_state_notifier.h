#pragma once

#include "view/notifier/state_notifier.h"
#include "view/state/loading_state.h"

#include <QCoroTask>

#include <functional>

class LoadingStateNotifier : public StateNotifier<LoadingState> {
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;
    // Whoever drives the overlay from outside keeps it alive while doing so.
    using StateNotifierBase::keepAlive;

    void startLoading(std::optional<QString> label = std::nullopt);
    // Also withdraws an offered stop.
    void endLoading();
    // A new label while loading; nothing otherwise.
    void setLabel(QString label);
    // While loading: what runs can be ended by `stop`, which the overlay's button and a confirmed
    // close of the window call.
    void offerStop(std::function<void()> stop);
    // Calls the offered stop, at most once per offer; nothing without one.
    void stop();

    // Shows the overlay while `action` runs; it is cleared also when the action fails, and the
    // failure reaches the caller unchanged.
    template <typename T>
    QCoro::Task<T> loading(QCoro::Task<T> action, std::optional<QString> label = std::nullopt) {
        const auto keep = keepAlive();
        startLoading(std::move(label));
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(action);
                endLoading();
                co_return;
            } else {
                T result = co_await std::move(action);
                endLoading();
                co_return result;
            }
        } catch (...) {
            endLoading();
            throw;
        }
    }

private:
    std::function<void()> stop_;
};
