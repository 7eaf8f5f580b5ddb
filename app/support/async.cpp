/*
 * Keeps one process-wide failure handler and sends to it the exception of each detached coroutine.
 * startDetached wraps the task in guard, which awaits it and catches anything. reportFailure then
 * hands the exception to the handler, or logs it with describe when no handler is installed.
 * describe rethrows the stored exception so that it can pick the fullest text that type offers.
 */
#include "support/async.h"

#include "data/logger/logger.h"
#include "domain/exception/file_system_exception.h"
#include "domain/exception/tovalin_exception.h"

#include <typeinfo>
#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#endif

namespace {
Async::FailureHandler& handlerStorage() {
    static Async::FailureHandler handler;
    return handler;
}

// startDetached drops the returned task, and the catch-all keeps any exception of the awaited task
// from leaving this coroutine.
QCoro::Task<void> guard(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        Async::reportFailure(std::current_exception());
    }
}
} // namespace

void Async::setFailureHandler(FailureHandler handler) {
    handlerStorage() = std::move(handler);
}

namespace {
QString typeName(const std::type_info& type) {
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle allocates the name with malloc, hence std::free; if it fails, the raw name
    // from type_info is used.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        QString name = QString::fromLatin1(demangled);
        std::free(demangled);
        return name;
    }
#endif
    return QString::fromLatin1(type.name());
}
} // namespace

QString Async::describe(std::exception_ptr error) {
    try {
        // Rethrowing is the only way to reach the type behind an exception_ptr, and
        // TovalinException is caught first so that its own text wins.
        std::rethrow_exception(error);
    } catch (const TovalinException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return typeName(typeid(e)) + u": " + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

void Async::reportFailure(std::exception_ptr error) noexcept {
    try {
        // Because the function is noexcept, an exception thrown by the handler or by the logger
        // would terminate the process, so the outer catch-all swallows it.
        if (const auto& handler = handlerStorage()) {
            handler(error);
            return;
        }
        log().error(QStringLiteral("Unhandled failure"), describe(error));
    } catch (...) {
        // A failing handler must not take the event loop down.
    }
}

void Async::startDetached(QCoro::Task<void> task) {
    guard(std::move(task));
}
