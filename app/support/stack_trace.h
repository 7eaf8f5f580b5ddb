#pragma once

#include <QString>

namespace StackTrace {
// The current call stack, one frame a line; empty where the platform cannot tell.
QString current(int skipFrames = 1);
} // namespace StackTrace
