#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <memory>

namespace Async {
// Waits until `sender` emits `signal` or `timeout` has passed; true for the signal, false for the
// time-out or a sender destroyed meanwhile. Whichever comes first settles the wait, once; the
// waiting coroutine resumes later from the event loop, never inside the emission or the timer.
// Both may land in the same turn of the event loop: QCoro's own signal wait with a time-out then
// resumes a coroutine that has already finished.
//
// A negative `timeout` waits without a time limit.
//
// Connects at once: a signal emitted after the call and before the first co_await counts.
template <typename Sender, typename Signal>
QCoro::Task<bool> waitForSignal(Sender* sender, Signal signal, std::chrono::milliseconds timeout) {
    auto settled = std::make_shared<QPromise<bool>>();
    settled->start();
    const auto settle = [settled](bool emitted) {
        if (settled->future().isFinished())
            return;
        settled->addResult(emitted);
        settled->finish();
    };
    // The connections end with the wait, whatever ended it.
    QObject scope;
    QObject::connect(sender, signal, &scope, [settle] { settle(true); });
    QObject::connect(sender, &QObject::destroyed, &scope, [settle] { settle(false); });
    if (timeout.count() >= 0)
        QTimer::singleShot(timeout, &scope, [settle] { settle(false); });
    const QFuture<bool> future = settled->future();
    co_return co_await future;
}
} // namespace Async
