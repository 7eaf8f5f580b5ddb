/*
 * Starts a holder's operation detached, keeping the holder alive until it ends and dropping its
 * failure if the holder is retired by then.
 */
#include "view/notifier/state_notifier.h"

#include "support/async.h"

namespace {
QCoro::Task<void> unlessRetired(std::shared_ptr<StateNotifierBase> holder, QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        if (!holder->isRetired())
            throw;
    }
}
} // namespace

void StateNotifierBase::startOwned(QCoro::Task<void> task) {
    Async::startDetached(unlessRetired(shared_from_this(), std::move(task)));
}
