#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// A program started apart from the launcher: it goes on when the launcher ends (an installer may
// have to replace the launcher's own files, and must not be killed with it), and the launcher can
// still learn when it has ended.
namespace DetachedProcess {
// Starts `program` with `arguments` directly, never through a command interpreter, in the
// launcher's working directory. The process id; none when the program could not be started.
std::optional<qint64> start(const QString& program, const QStringList& arguments);

// Ends once the process `pid` has ended, at once when it has already. Its exit code cannot be
// known: the process is not the launcher's child.
QCoro::Task<void> waitForEnd(qint64 pid);
} // namespace DetachedProcess
