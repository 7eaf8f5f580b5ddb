#pragma once

#include <QCoroTask>
#include <QString>

// The lock file in the working directory. Its existence stops nothing (a stale file from a run
// that did not end normally is fine); only failing to create it ends the start.
class MultiProcessController {
public:
    explicit MultiProcessController(QString lockFileName = QStringLiteral("app_lock_file.lock"));

    // Creates the lock file (an existing one is left untouched). True when it cannot be created.
    QCoro::Task<bool> isAlreadyRunning();
    // Deletes the lock file; a failure is silent and leaves the file, which hinders nothing.
    void onAppExit();

    const QString& lockFileName() const { return lockFileName_; }

private:
    QString lockFileName_;
};
