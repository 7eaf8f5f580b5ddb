#include "game_processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>

#include <tlhelp32.h>
#endif

int TestSupport::liveGameProcesses(const QString& program, const QByteArray& seconds) {
    int count = 0;
#ifdef Q_OS_WIN
    Q_UNUSED(seconds);
    const QString name = QFileInfo(program).fileName();
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        // Only the file name is compared, case-insensitively, so every process with that name
        // counts.
        if (QString::fromWCharArray(entry.szExeFile).compare(name, Qt::CaseInsensitive) == 0)
            ++count;
    }
    CloseHandle(snapshot);
#else
    Q_UNUSED(program);
    // /proc/<pid>/cmdline ends each argument with a NUL; with seconds "30", only "sleep\0" "30\0"
    // matches, not "/bin/sleep 30" or extra arguments.
    const QByteArray wanted = QByteArray("sleep") + '\0' + seconds + '\0';
    const QDir processes(QStringLiteral("/proc"));
    if (!processes.exists())
        return -1;
    for (const QString& pid : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile commandLine(processes.filePath(pid + QStringLiteral("/cmdline")));
        if (!commandLine.open(QIODevice::ReadOnly) || commandLine.readAll() != wanted)
            continue;
        QFile status(processes.filePath(pid + QStringLiteral("/stat")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ...": the state follows the last parenthesis.
        const QByteArray stat = status.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        // close + 2 skips ") " to the state letter; "123 (sleep) S 1 ..." gives S and counts,
        // while Z does not.
        if (close > 0 && stat.mid(close + 2, 1) != "Z")
            ++count;
    }
#endif
    return count;
}
