#include "domain/service/multi_process_controller.h"

#include <QCoreApplication>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace {
// Whether a process with this id runs on this machine.
bool isRunning(qint64 pid) {
    if (pid <= 0)
        return false;
#ifdef Q_OS_WIN
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

QByteArray ownMark() {
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n';
}

// The process id the lock file names; 0 when it names none.
qint64 holderOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.read(32).trimmed().toLongLong();
}

bool writeMark(QFile& file) {
    const QByteArray mark = ownMark();
    return file.write(mark) == mark.size() && file.flush();
}
} // namespace

MultiProcessController::MultiProcessController(QString lockFileName)
    : lockFileName_(std::move(lockFileName)) {}

QCoro::Task<bool> MultiProcessController::isAlreadyRunning() {
    QFile file(lockFileName_);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *holds_ = writeMark(file);
        co_return false;
    }
    // An existing file: another launcher's, or one left by a launcher that is gone.
    const qint64 holder = holderOf(lockFileName_);
    if (holder != 0 && holder != QCoreApplication::applicationPid() && isRunning(holder))
        co_return false;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return true;
    *holds_ = writeMark(file);
    co_return false;
}

void MultiProcessController::onAppExit() {
    if (!*holds_)
        return;
    *holds_ = false;
    // Another launcher may have taken the file over meanwhile (this one seemed gone to it).
    if (holderOf(lockFileName_) == QCoreApplication::applicationPid())
        QFile::remove(lockFileName_);
}
