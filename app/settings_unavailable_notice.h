#pragma once

#include "data/encrypted_store.h"

// Tells about a settings store left alone because the key that wrote it is not at hand (its
// credential store did not answer this time), which the user would otherwise take for lost
// settings: an alert over the current screen, saying that they are not lost and that this
// session's changes are not kept, and an entry in the platform's error log.
class SettingsUnavailableNotice {
public:
    static void show(const EncryptedStore::KeyMissing& keyMissing);
};
