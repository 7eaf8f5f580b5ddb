#pragma once

#include "domain/constant/platform_info_update_status.h"
#include "domain/model/platform_info.h"

#include <QString>

#include <optional>

// The launcher's own update: what the service offers and how far its download has come.
struct PlatformInfoState {
    // The running dots while downloading: one to four ".".
    QString downloadIndicator;
    // None: no newer release, or no answer yet.
    std::optional<PlatformInfoUpdateStatus> updateStatus;
    std::optional<PlatformInfo> latest;
    // The folder the release was unpacked into.
    std::optional<QString> binaryDir;
    // The release's installer is being started or runs: "Install" is not offered again until it
    // has ended or could not start.
    bool installerRunning = false;

    bool operator==(const PlatformInfoState&) const = default;
};

namespace PlatformInfoUpdateStatusExt {
// The update bar's text for `status`, in the current language.
QString snackBarLabel(PlatformInfoUpdateStatus status);
} // namespace PlatformInfoUpdateStatusExt
