#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

// Runs a coroutine to its end inside a local event loop and rethrows its failure. QCoro's own
// waitFor hangs for ever on a throwing task; this one gives up after `timeoutMs`.
namespace TestSupport {

struct TaskTimeout : std::runtime_error {
    TaskTimeout() : std::runtime_error("task did not finish in time") {}
};

template <typename T> T runTask(QCoro::Task<T> task, int timeoutMs = 15000) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto wrapper = [&](QCoro::Task<T> inner) -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(inner));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper(std::move(task));
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, [&] { loop.quit(); });
        loop.exec();
    }
    if (!done)
        throw TaskTimeout();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> task, int timeoutMs = 15000) {
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto wrapper = [&](QCoro::Task<void> inner) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper(std::move(task));
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, [&] { loop.quit(); });
        loop.exec();
    }
    if (!done)
        throw TaskTimeout();
    if (error)
        std::rethrow_exception(error);
}

} // namespace TestSupport
