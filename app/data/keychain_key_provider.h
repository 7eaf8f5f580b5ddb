#pragma once

#include "data/key_provider.h"

#include <QString>

#include <chrono>
#include <optional>

// Keeps the key in the operating system's credential store. Where none answers (a headless
// machine, a locked or missing service, no answer in time), the key lives in a key file instead.
class KeychainKeyProvider : public KeyProvider {
public:
    KeychainKeyProvider(QString service, QString keyName, QString keyFilePath,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Service "<organisation>/<application>", key file in the per-user configuration folder.
    static std::shared_ptr<KeychainKeyProvider> forApplication();
    // The name of the credential-store entry of `keyName` in `service`. Windows' Credential
    // Manager (through QtKeychain) knows entries by that name alone, so there it carries the
    // service; elsewhere the service is kept apart.
    static QString entryKey(const QString& service, const QString& keyName);

    // Lookup order: the credential store's entry; when it has none, an existing key file;
    // otherwise a new key, kept in the credential store when it takes it, else in the key file.
    QCoro::Task<Key> obtainKey() override;
    // The key above and, when that is the credential store's, the key file's too: a start that
    // found no credential store kept its key there and may have written the store with it.
    QCoro::Task<std::vector<Key>> obtainKeys() override;

    // Whether a credential store can be asked at all. On desktop Unix systems it answers on the
    // session bus; without one (no bus address, no bus socket in the runtime folder) asking would
    // only make the bus library start a bus of its own, which holds up the start for nothing.
    // Always true elsewhere.
    static bool sessionBusReachable();

    const QString& service() const { return service_; }
    const QString& keyName() const { return keyName_; }
    const QString& keyFilePath() const { return keyFilePath_; }

private:
    enum class Answer { Found, NotFound, Unavailable };
    struct ReadResult {
        Answer answer;
        QByteArray data;
        QString reason; // why the credential store is unavailable
    };

    QCoro::Task<ReadResult> readEntry();
    QCoro::Task<bool> writeEntry(QByteArray key);
    Key fromKeyFile(const QString& reason);

    QString service_;
    QString keyName_;
    QString keyFilePath_;
    std::chrono::milliseconds timeout_;
};
