/*
 * Wraps one process-wide EncryptedStore and puts the running environment's storage prefix before
 * every key, so callers name entries without it. Each operation resolves the prefixed key before
 * it takes its own reference to the store. A failing environment lookup therefore throws before
 * any store is created or touched.
 */
#include "data/app_storage.h"

#include "data/app_phase.h"
#include "data/encrypted_store.h"
#include "data/keychain_key_provider.h"
#include "support/app_paths.h"

namespace {
std::shared_ptr<EncryptedStore>& storeSlot() {
    static std::shared_ptr<EncryptedStore> store;
    return store;
}
} // namespace

QString AppStorage::storageKey(const QString& key) {
    return EnvironmentExtension::storagePrefix(AppPhase::instance().environment()) + key;
}

QString AppStorage::defaultFilePath() {
    return AppPaths::appDataDir() + u"/settings.store";
}

std::shared_ptr<EncryptedStore> AppStorage::store() {
    auto& slot = storeSlot();
    // Created lazily. The file path and key provider chosen here stay until setStore replaces the
    // store.
    if (!slot)
        slot = std::make_shared<EncryptedStore>(defaultFilePath(),
                                                KeychainKeyProvider::forApplication());
    return slot;
}

void AppStorage::setStore(std::shared_ptr<EncryptedStore> store) {
    storeSlot() = std::move(store);
}

QCoro::Task<std::optional<QString>> AppStorage::read(QString key) {
    const QString storedKey = storageKey(key);
    // Held for the whole operation, so replacing the store meanwhile cannot pull it away.
    const std::shared_ptr<EncryptedStore> target = store();
    co_return co_await target->read(storedKey);
}

QCoro::Task<QHash<QString, QString>> AppStorage::readPrefixed(QString prefix) {
    // The prefix alone, from an empty key. With a prefix "p." and the argument "x", the store is
    // searched for "p.x", and a found "p.xy" comes back as "xy".
    const QString environment = storageKey(QString());
    const std::shared_ptr<EncryptedStore> target = store();
    const QHash<QString, QString> stored = co_await target->readPrefixed(environment + prefix);
    QHash<QString, QString> values;
    values.reserve(stored.size());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        values.insert(it.key().mid(environment.size()), it.value());
    co_return values;
}

QCoro::Task<void> AppStorage::write(QString key, std::optional<QString> value) {
    const QString storedKey = storageKey(key);
    const std::shared_ptr<EncryptedStore> target = store();
    // Replacing in one step is the same as removing and then storing, but costs one file write
    // and cannot leave the entry removed when the storing fails.
    if (value)
        co_await target->write(storedKey, *value);
    else
        co_await target->remove(storedKey);
}

QCoro::Task<void> AppStorage::removeIfEquals(QString key, QString expected) {
    const QString storedKey = storageKey(key);
    const std::shared_ptr<EncryptedStore> target = store();
    co_await target->removeIfEquals(storedKey, std::move(expected));
}
