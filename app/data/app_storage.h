#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class EncryptedStore;

// The settings store of the process. Every key is stored behind the running environment's
// storage prefix, so the local, staging and production set-ups never share an entry.
class AppStorage {
public:
    // The value stored under the prefixed key. Throws NotInitializedError before the ".env"
    // asset is loaded and EnvironmentException for a bad "APP_ENVIRONMENT", before any store
    // access.
    static QCoro::Task<std::optional<QString>> read(QString key);
    // The entries whose key (without the environment's prefix, as given to read) starts with
    // `prefix`, by that key. One reading of the store for all of them.
    static QCoro::Task<QHash<QString, QString>> readPrefixed(QString prefix);
    // Stores `value` under the prefixed key, replacing any earlier value; writing none removes
    // the entry.
    static QCoro::Task<void> write(QString key, std::optional<QString> value);
    // Removes the entry under the prefixed key only while it holds `expected`.
    static QCoro::Task<void> removeIfEquals(QString key, QString expected);

    // The environment's storage prefix followed by `key`; resolved anew on every call.
    static QString storageKey(const QString& key);

    // The process-wide store, created on first use in the per-user application-data folder with
    // its key in the credential store.
    static std::shared_ptr<EncryptedStore> store();
    // Tests: use `store` from now on; none drops the current one, so the next use creates the
    // default again.
    static void setStore(std::shared_ptr<EncryptedStore> store);
    // The store file the default store uses.
    static QString defaultFilePath();
};
