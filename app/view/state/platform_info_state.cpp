/*
 * Turns the launcher update's status into its update bar text, each of the three statuses mapped
 * to its own string from the current language.
 */
#include "view/state/platform_info_state.h"

#include "l10n/s.h"

QString PlatformInfoUpdateStatusExt::snackBarLabel(PlatformInfoUpdateStatus status) {
    const S& s = S::current();
    switch (status) {
    case PlatformInfoUpdateStatus::READY:
        return s.text__platform_info_new_version_released();
    case PlatformInfoUpdateStatus::DOWNLOADING:
        return s.text__downloading();
    case PlatformInfoUpdateStatus::DOWNLOADED:
        return s.text__platform_info_download_finished();
    }
    // Reached only by a value outside the three handled cases, which then gets an empty label.
    return {};
}
