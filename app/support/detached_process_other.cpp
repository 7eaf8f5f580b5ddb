#include "support/detached_process.h"

#include "support/signal_wait.h"

#include <QCoroTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Whether a process `pid` still exists (a process of another user counts).
bool exists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}
} // namespace

QCoro::Task<void> DetachedProcess::waitForEnd(qint64 pid) {
    const auto process = static_cast<pid_t>(pid);
#ifdef SYS_pidfd_open
    // A process descriptor becomes readable when the process ends, whoever's child it is.
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, process, 0));
    if (descriptor >= 0) {
        QSocketNotifier ended(descriptor, QSocketNotifier::Read);
        co_await Async::waitForSignal(&ended, &QSocketNotifier::activated,
                                      std::chrono::milliseconds(-1));
        ended.setEnabled(false);
        ::close(descriptor);
        co_return;
    }
    if (errno == ESRCH)
        co_return;
#endif
    // Kernels without process descriptors: asked again every half second.
    while (exists(process))
        co_await QCoro::sleepFor(std::chrono::milliseconds(500));
}
