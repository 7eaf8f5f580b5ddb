#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstdio>

// Start-up steps for bench/startup.sh --trace: with TOVALIN_STARTUP_TRACE set, each mark prints
// "tovalin-startup-mark <step> <steady clock, ns>" on standard error, so that the benchmark can
// tell where the time between the process start and the first frame goes. Header only: the host,
// the module and the benchmark's yardstick window share it. Without the variable a mark costs a
// test of a flag.
namespace StartupTrace {

inline bool enabled() {
    static const bool on = qEnvironmentVariableIsSet("TOVALIN_STARTUP_TRACE");
    return on;
}

// The steady clock in nanoseconds: the time base of the marks, the start-up probe and the
// benchmark that reads them.
inline qint64 steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void mark(const char* step) {
    if (!enabled())
        return;
    std::fprintf(stderr, "tovalin-startup-mark %s %lld\n", step,
                 static_cast<long long>(steadyNow()));
    std::fflush(stderr);
}

} // namespace StartupTrace
