#pragma once

#include "data/key_provider.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

// A text key-value store kept in one file, encrypted and authenticated with XChaCha20-Poly1305.
//
// Operations that touch the file take turns, so overlapping writes of different keys all end up in
// the file. The file is read once; later reads are served from memory. Every change rewrites the
// file atomically: a crash leaves the previous complete store. A file that cannot be decrypted or
// parsed is moved aside under a time-stamped name and the store starts empty; one that cannot be
// read or written at all fails the operation with FileSystemException.
class EncryptedStore {
public:
    EncryptedStore(QString filePath, std::shared_ptr<KeyProvider> keyProvider);
    ~EncryptedStore();
    EncryptedStore(const EncryptedStore&) = delete;
    EncryptedStore& operator=(const EncryptedStore&) = delete;

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<void> write(QString key, QString value);
    // Removing a missing key leaves the file alone.
    QCoro::Task<void> remove(QString key);

    const QString& filePath() const { return filePath_; }
    // Where the key came from; none before the first load.
    std::optional<KeyProvider::Source> keySource() const;

    // File layout: magic, format version (both authenticated), nonce, ciphertext with its tag.
    static constexpr char kMagic[4] = {'T', 'V', 'S', 'T'};
    static constexpr char kFormatVersion = 1;

private:
    class Turn;
    friend class Turn;

    Turn takeTurn();
    void passTurn();
    QCoro::Task<void> ensureLoaded();
    QHash<QString, QString> decode(const QByteArray& file) const;
    void save(const QHash<QString, QString>& entries);

    QString filePath_;
    std::shared_ptr<KeyProvider> keyProvider_;
    std::optional<KeyProvider::Key> key_;
    QHash<QString, QString> entries_;
    bool loaded_ = false;
    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiting_;
};
