/*
 * Wraps QProcess::startDetached and treats a failed start, or a process id that is not positive,
 * as no process.
 */
#include "support/detached_process.h"

#include <QProcess>

std::optional<qint64> DetachedProcess::start(const QString& program, const QStringList& arguments) {
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid) || pid <= 0)
        return std::nullopt;
    return pid;
}
