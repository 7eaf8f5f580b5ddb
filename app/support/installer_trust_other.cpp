/*
 * Off Windows, every installer is reported trusted, with an empty reason.
 */
#include "support/installer_trust.h"

InstallerTrust::Verdict InstallerTrust::check(const std::wstring&) {
    return {true, {}};
}
