/*
 * Ends the process through a handler that can be replaced. Without a handler it queues
 * QCoreApplication::exit on the application object.
 */
#include "support/process_exit.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>

namespace {
std::function<void(int)>& handlerStorage() {
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void ProcessExit::request(int exitCode) {
    if (const auto& handler = handlerStorage()) {
        handler(exitCode);
        return;
    }
    auto* application = QCoreApplication::instance();
    // With no application object there is no event loop to return through, so the process exits at
    // once.
    if (!application)
        std::exit(exitCode);
    // The exit is posted as a queued call and takes effect only once the event loop handles it.
    QMetaObject::invokeMethod(
        application, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void ProcessExit::setHandler(std::function<void(int)> handler) {
    handlerStorage() = std::move(handler);
}
