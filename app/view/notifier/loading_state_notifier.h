#pragma once

#include "view/notifier/state_notifier.h"
#include "view/state/loading_state.h"

#include <QCoroTask>

class LoadingStateNotifier : public StateNotifier<LoadingState> {
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;

    void startLoading(std::optional<QString> label = std::nullopt);
    void endLoading();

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
};
