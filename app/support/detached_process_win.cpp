#include "support/detached_process.h"

#include "support/signal_wait.h"

#include <QWinEventNotifier>

#include <windows.h>

#include <chrono>

// Waits for a detached process by opening a handle that is only allowed to synchronize, then
// awaiting a notifier that fires when the handle is signalled. When OpenProcess fails, for example
// because no such process exists, it returns at once.
QCoro::Task<void> DetachedProcess::waitForEnd(qint64 pid) {
    // A process handle is signalled when the process ends.
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        co_return;
    {
        // The block is scoped so that the notifier stops watching before the handle is closed.
        QWinEventNotifier ended(process);
        co_await Async::waitForSignal(&ended, &QWinEventNotifier::activated,
                                      std::chrono::milliseconds(-1));
        ended.setEnabled(false);
    }
    CloseHandle(process);
}
