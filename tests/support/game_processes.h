#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {
// How many processes of a waiting stand-in game are alive. On Unix the stand-in waits in a `sleep`
// of `seconds`, a process of its own; on Windows the waiting game (the `program`) runs a second
// copy of itself beside it. Processes that have ended but not been reaped do not count; -1 when
// the system's process list cannot be read.
int liveGameProcesses(const QString& program, const QByteArray& seconds);
} // namespace TestSupport
