#pragma once

// Plain C++ without Qt: the Windows implementation is also compiled by a cross compiler here.
#include <string>

// Whether an installer about to be started carries a valid code signature from a trusted
// publisher. A downloaded installer runs with the user's rights (and asks for more); one that was
// tampered with on the way or on disk must not start.
namespace InstallerTrust {
struct Verdict {
    bool trusted = false;
    // Why not, for the log; empty when trusted.
    std::string reason;
};

// Windows: the Authenticode signature of the file at `path` (an .exe or an .msi), checked with
// its whole certificate chain and revocation. Elsewhere there is no such signature to check:
// always trusted.
Verdict check(const std::wstring& path);
} // namespace InstallerTrust
