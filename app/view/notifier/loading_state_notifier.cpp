/*
 * Holds the loading overlay's state (whether a load runs, its label, whether a stop is offered)
 * and the callback behind the offer in stop_. Starting or ending a load drops any offered stop, so
 * a callback never outlives the load it was offered for.
 */
#include "view/notifier/loading_state_notifier.h"

void LoadingStateNotifier::startLoading(std::optional<QString> label) {
    stop_ = nullptr;
    publish(LoadingState{true, std::move(label)});
}

void LoadingStateNotifier::endLoading() {
    stop_ = nullptr;
    publish(LoadingState{});
}

void LoadingStateNotifier::setLabel(QString label) {
    if (!state().isLoading)
        return;
    LoadingState next = state();
    next.label = std::move(label);
    publish(next);
}

void LoadingStateNotifier::offerStop(std::function<void()> stop) {
    // Ignored without a running load or with an empty callback, so stoppable is set only while a
    // callback is held.
    if (!state().isLoading || !stop)
        return;
    stop_ = std::move(stop);
    LoadingState next = state();
    next.stoppable = true;
    publish(next);
}

void LoadingStateNotifier::stop() {
    // Taken first: the stop may end the loading, which clears the offer.
    const std::function<void()> stop = std::exchange(stop_, nullptr);
    if (!stop)
        return;
    LoadingState next = state();
    next.stoppable = false;
    publish(next);
    stop();
}
