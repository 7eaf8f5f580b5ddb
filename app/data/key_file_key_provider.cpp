#include "data/key_file_key_provider.h"

#include "data/logger/logger.h"
#include "data/store_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

KeyFileKeyProvider::KeyFileKeyProvider(QString path) : path_(std::move(path)) {}

QCoro::Task<KeyProvider::Key> KeyFileKeyProvider::obtainKey() {
    co_return Key{loadOrCreate(path_), Source::KeyFile};
}

std::optional<QByteArray> KeyFileKeyProvider::loadExisting(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw StoreFiles::failure(QStringLiteral("Cannot open the settings key file"), path, file);
    // Anything beyond the key would be garbage; read one byte more to notice it.
    QByteArray key = file.read(KeyProvider::kKeySize + 1);
    file.close();
    if (key.size() != KeyProvider::kKeySize) {
        const QString aside = StoreFiles::moveAside(path);
        log().error(u"The settings key file does not hold a key; moved aside to " + aside);
        return std::nullopt;
    }
    // A copied or restored file may have lost its owner-only mode.
    const auto allowed = kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser;
    if ((file.permissions() & ~allowed).toInt() != 0)
        file.setPermissions(kOwnerOnly);
    return key;
}

QByteArray KeyFileKeyProvider::loadOrCreate(const QString& path) {
    if (auto existing = loadExisting(path))
        return *existing;

    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written under a temporary name (created 0600) and renamed without replacing, so a process
    // that loses a race for the file uses the winner's key instead of overwriting it.
    QTemporaryFile file(path + u".XXXXXX");
    if (!file.open())
        throw StoreFiles::failure(QStringLiteral("Cannot create the settings key file"), path,
                                  file);
    file.setPermissions(kOwnerOnly);
    const QByteArray key = newKey();
    bool written = file.write(key) == key.size() && file.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(file.handle()) == 0;
#endif
    if (!written)
        throw StoreFiles::failure(QStringLiteral("Cannot write the settings key file"), path, file);
    if (file.rename(path)) {
        file.setAutoRemove(false);
        return key;
    }
    if (auto winner = loadExisting(path))
        return *winner;
    throw StoreFiles::failure(QStringLiteral("Cannot write the settings key file"), path, file);
}
