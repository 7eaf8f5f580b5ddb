#pragma once

#include <QString>

// Where a new launcher release stands on this machine.
enum class PlatformInfoUpdateStatus { READY, DOWNLOADING, DOWNLOADED };

namespace PlatformInfoUpdateStatusExt {
// "DOWNLOADING"
QString name(PlatformInfoUpdateStatus status);
// "PlatformInfoUpdateStatus.DOWNLOADING"
QString toString(PlatformInfoUpdateStatus status);
} // namespace PlatformInfoUpdateStatusExt
