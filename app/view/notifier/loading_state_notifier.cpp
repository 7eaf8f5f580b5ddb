#include "view/notifier/loading_state_notifier.h"

void LoadingStateNotifier::startLoading(std::optional<QString> label) {
    publish(LoadingState{true, std::move(label)});
}

void LoadingStateNotifier::endLoading() {
    publish(LoadingState{});
}
