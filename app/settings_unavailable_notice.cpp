/*
 * Reports a settings store whose key was missing: a fixed log entry with no path or content, then
 * an alert shown over the current screen.
 */
#include "settings_unavailable_notice.h"

#include "exception_handler.h"
#include "l10n/s.h"
#include "router.h"
#include "utils.h"

void SettingsUnavailableNotice::show(const EncryptedStore::KeyMissing&) {
    // Nothing of the file's place, which would name the user.
    ExceptionHandler::sendLogEntry(QStringLiteral(
        "SettingsStoreKeyMissing: the settings store was written with a key that is not at "
        "hand; it was left as it is and this session keeps its settings in memory only."));
    utils::showAlert(S::current().error__settings_unavailable(), Router::instance().currentPage());
}
