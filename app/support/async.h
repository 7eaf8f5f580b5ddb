#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

// Every operation started without waiting goes through startDetached, so a failure never vanishes:
// it reaches the central failure handler. No exception crosses the Qt event loop.
namespace Async {
using FailureHandler = std::function<void(std::exception_ptr)>;

// Installs the central handler (the module installs ExceptionHandler at start-up).
void setFailureHandler(FailureHandler handler);
// Hands a caught failure to the central handler; without one, it goes to the console logger.
void reportFailure(std::exception_ptr error) noexcept;
// A readable text of any failure, for logs.
QString describe(std::exception_ptr error);

// Awaits `task` in a detached coroutine; a failure goes to reportFailure.
void startDetached(QCoro::Task<void> task);

template <typename T> void startDetached(QCoro::Task<T> task) {
    startDetached([](QCoro::Task<T> inner) -> QCoro::Task<void> {
        co_await std::move(inner);
    }(std::move(task)));
}
} // namespace Async
