/*
 * Reports a settings store that was set aside in two steps: a log entry with the reason and the
 * file's bare name, then an alert shown over the current screen.
 */
#include "settings_reset_notice.h"

#include "exception_handler.h"
#include "l10n/s.h"
#include "router.h"
#include "utils.h"

#include <QFileInfo>

void SettingsResetNotice::show(const EncryptedStore::SetAside& setAside) {
    // The file's name without its folder, which would name the user.
    ExceptionHandler::sendLogEntry(u"SettingsStoreReset: the settings store could not be read (" +
                                   setAside.reason + u") and was moved aside to " +
                                   QFileInfo(setAside.path).fileName() +
                                   u"; an empty store replaced it.");
    // The alert's parent is the router's current page, which is null before any screen is
    // attached.
    utils::showAlert(S::current().error__settings_reset(), Router::instance().currentPage());
}
