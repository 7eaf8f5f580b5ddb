#pragma once

#include <QString>

#include <exception>
#include <memory>

class LoggingService;

// Where every failure that nobody handled ends: it is sent to the platform's error log, then, by
// its exact class, shown as an alert or turned into a move to another screen. Before the first
// screen exists only the log entry is sent.
class ExceptionHandler {
public:
    static void handleException(std::exception_ptr error);

    // The failure's text form as the log entry carries it: the class name and its texts; never a
    // token.
    static QString textForm(std::exception_ptr error);

    // Sends an error entry with `message` to the platform's log without waiting; its failure is
    // ignored. Nothing is sent while the log client cannot be created.
    static void sendLogEntry(const QString& message);

    // Tests: forget the log client so the next failure creates it again.
    static void resetForTesting();

private:
    // Null while it cannot be created (configuration not loaded, or a key missing).
    static std::shared_ptr<LoggingService> client();
};
