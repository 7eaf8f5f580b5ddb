#pragma once

#include "data/app_storage.h"
#include "data/encrypted_store.h"
#include "data/key_file_key_provider.h"
#include "support/user_folders.h"

#include <functional>
#include <memory>

namespace TestSupport {
// A settings store in fresh per-user folders, installed as the program's store while it lives.
class TemporaryStore {
public:
    using KeyProviderFactory = std::function<std::shared_ptr<KeyProvider>(const QString& keyPath)>;

    // The key comes from a key file in the folders, or from what `makeProvider` builds for it.
    explicit TemporaryStore(const KeyProviderFactory& makeProvider = {}) {
        const QString key = keyPath();
        store_ = std::make_shared<EncryptedStore>(
            storePath(),
            makeProvider ? makeProvider(key) : std::make_shared<KeyFileKeyProvider>(key));
        AppStorage::setStore(store_);
    }
    ~TemporaryStore() { AppStorage::setStore(nullptr); }
    TemporaryStore(const TemporaryStore&) = delete;
    TemporaryStore& operator=(const TemporaryStore&) = delete;

    QString folder() const { return folders_.path(); }
    QString storePath() const { return folders_.path() + QStringLiteral("/data/settings.store"); }
    QString keyPath() const { return folders_.path() + QStringLiteral("/config/settings.key"); }
    EncryptedStore& store() const { return *store_; }

private:
    UserFolders folders_;
    std::shared_ptr<EncryptedStore> store_;
};
} // namespace TestSupport
