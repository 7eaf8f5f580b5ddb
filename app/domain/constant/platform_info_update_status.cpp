/*
 * Names each launcher-release status and qualifies the name with the type, as in
 * "PlatformInfoUpdateStatus.DOWNLOADED".
 */
#include "domain/constant/platform_info_update_status.h"

QString PlatformInfoUpdateStatusExt::name(PlatformInfoUpdateStatus status) {
    switch (status) {
    case PlatformInfoUpdateStatus::READY:
        return QStringLiteral("READY");
    case PlatformInfoUpdateStatus::DOWNLOADING:
        return QStringLiteral("DOWNLOADING");
    case PlatformInfoUpdateStatus::DOWNLOADED:
        return QStringLiteral("DOWNLOADED");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

QString PlatformInfoUpdateStatusExt::toString(PlatformInfoUpdateStatus status) {
    return u"PlatformInfoUpdateStatus." + name(status);
}
