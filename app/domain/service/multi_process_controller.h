#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

// The lock file in the working directory. Its existence stops nothing: a second launcher starts
// beside the first, and a file left by a run that did not end normally is taken over. Only
// failing to create it ends the start. It holds the process id of the launcher that created it,
// and only that launcher removes it. Copies share what they hold.
class MultiProcessController {
public:
    explicit MultiProcessController(QString lockFileName = QStringLiteral("app_lock_file.lock"));

    // Creates the lock file, or takes over one whose launcher is gone; one of a running launcher
    // is left untouched. True when it cannot be created.
    QCoro::Task<bool> isAlreadyRunning();
    // Deletes the lock file when this launcher holds it; a failure is silent and leaves the file,
    // which hinders nothing.
    void onAppExit();

    const QString& lockFileName() const { return lockFileName_; }

private:
    QString lockFileName_;
    std::shared_ptr<bool> holds_ = std::make_shared<bool>(false);
};
