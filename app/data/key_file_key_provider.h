#pragma once

#include "data/key_provider.h"

#include <QString>

#include <optional>

// Keeps the key in a file that only the user can read (0600), for machines without a credential
// store.
class KeyFileKeyProvider : public KeyProvider {
public:
    explicit KeyFileKeyProvider(QString path);

    QCoro::Task<Key> obtainKey() override;

    const QString& path() const { return path_; }

    // The key stored at `path`, none when there is no file. A file that does not hold a key is
    // moved aside and reported as none. Throws FileSystemException when the file cannot be read.
    static std::optional<QByteArray> loadExisting(const QString& path);
    // The key stored at `path`, or a new random one written there.
    static QByteArray loadOrCreate(const QString& path);

private:
    QString path_;
};
