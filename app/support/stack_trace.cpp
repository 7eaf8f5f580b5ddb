/*
 * Builds a numbered text of the current call stack from glibc's backtrace symbols. Elsewhere, or
 * when the symbols cannot be had, it returns an empty string.
 */
#include "support/stack_trace.h"

#include <QStringList>

#if defined(__GLIBC__)
#include <execinfo.h>

#include <cstdlib>
#endif

QString StackTrace::current(int skipFrames) {
#if defined(__GLIBC__)
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    // Numbering restarts at 0 after the skipped frames: with skipFrames 1, frame 1 is printed as
    // #0.
    for (int i = skipFrames; i < count; ++i)
        lines << u'#' + QString::number(i - skipFrames) + u' ' + QString::fromLocal8Bit(symbols[i]);
    std::free(symbols);
    return lines.join(u'\n');
#else
    Q_UNUSED(skipFrames);
    return {};
#endif
}
