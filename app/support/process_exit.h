#pragma once

#include <functional>

// Ends the process through the host's event loop (the host returns the code from main). Queued, so
// it also works when asked before the loop runs. Tests replace the action to observe it.
namespace ProcessExit {
void request(int exitCode);
void setHandler(std::function<void(int)> handler); // empty restores the default
} // namespace ProcessExit
