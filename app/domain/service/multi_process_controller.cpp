#include "domain/service/multi_process_controller.h"

#include <QFile>

MultiProcessController::MultiProcessController(QString lockFileName)
    : lockFileName_(std::move(lockFileName)) {}

QCoro::Task<bool> MultiProcessController::isAlreadyRunning() {
    QFile file(lockFileName_);
    // Append creates a missing file and leaves an existing one as it is.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        co_return true;
    file.close();
    co_return false;
}

void MultiProcessController::onAppExit() {
    QFile::remove(lockFileName_);
}
