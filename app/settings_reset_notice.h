#pragma once

#include "data/encrypted_store.h"

// Tells about a settings store that could not be read and was replaced by an empty one, which the
// user would otherwise only notice as a lost login and language: an alert over the current screen
// and an entry in the platform's error log. The entry names the set-aside file and the reason,
// never anything the file holds.
class SettingsResetNotice {
public:
    static void show(const EncryptedStore::SetAside& setAside);
};
