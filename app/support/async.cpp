#include "support/async.h"

#include "data/logger/logger.h"
#include "domain/exception/file_system_exception.h"
#include "domain/exception/tovalin_exception.h"

namespace {
Async::FailureHandler& handlerStorage() {
    static Async::FailureHandler handler;
    return handler;
}

QCoro::Task<void> guard(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        Async::reportFailure(std::current_exception());
    }
}
} // namespace

void Async::setFailureHandler(FailureHandler handler) { handlerStorage() = std::move(handler); }

QString Async::describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const TovalinException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

void Async::reportFailure(std::exception_ptr error) noexcept {
    try {
        if (const auto& handler = handlerStorage()) {
            handler(error);
            return;
        }
        log().error(QStringLiteral("Unhandled failure"), describe(error));
    } catch (...) {
        // A failing handler must not take the event loop down.
    }
}

void Async::startDetached(QCoro::Task<void> task) { guard(std::move(task)); }
