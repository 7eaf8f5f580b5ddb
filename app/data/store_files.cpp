/*
 * Helpers the settings store uses around its files: moving an unreadable file out of the way under
 * a fresh name, finding temporary siblings left next to a file, and turning a QFileDevice failure
 * into a FileSystemException. moveAside reports its own rename failure through failure, so both
 * paths share the same access-denied classification.
 */
#include "data/store_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

QString StoreFiles::moveAside(const QString& path) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // The stamp goes down to milliseconds, so two calls in the same second still get different
    // names, shaped like "<path>.unreadable-<stamp>".
    const QString base = path + u".unreadable-" + stamp;
    QString target = base;
    // If the stamped name is already taken, the suffixes -2, -3 and so on are tried until a free
    // name is found, so the rename aims at a name that did not exist when it was checked.
    for (int attempt = 2; QFileInfo::exists(target); ++attempt)
        target = base + u'-' + QString::number(attempt);
    QFile file(path);
    if (!file.rename(target))
        throw failure(QStringLiteral("Cannot move aside an unreadable file"), path, file);
    return target;
}

QStringList StoreFiles::temporaryFiles(const QString& path) {
    const QFileInfo info(path);
    // "<name>.XXXXXX": the six letters or digits a temporary file of the store ends in. Tested
    // without a regular expression: this runs on the way to the first window.
    const QString prefix = info.fileName() + u'.';
    const auto isTemporary = [&prefix](const QString& name) {
        // The length is checked first, so the name must be exactly the prefix plus six characters;
        // for example, the prefix "store.ini." has 10 characters and needs a name of 16.
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            return false;
        return std::all_of(name.cbegin() + prefix.size(), name.cend(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        });
    };
    const QDir folder = info.absoluteDir();
    QStringList found;
    // The listing covers only this folder, not subfolders; hidden files are included and symbolic
    // links are left out.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (isTemporary(name))
            found << folder.filePath(name);
    }
    return found;
}

FileSystemException StoreFiles::failure(const QString& operation, const QString& path,
                                        const QFileDevice& device) {
    const QFileInfo info(path);
    // The failure counts as access denied when the device reports a permissions error, when the
    // file exists but cannot be both read and written, or when it is absent and its folder is not
    // writable; anything else is General.
    const bool denied = device.error() == QFileDevice::PermissionsError ||
                        (info.exists() && (!info.isReadable() || !info.isWritable())) ||
                        (!info.exists() && !QFileInfo(info.absolutePath()).isWritable());
    return FileSystemException(denied ? FileSystemException::Kind::AccessDenied
                                      : FileSystemException::Kind::General,
                               operation, path, device.errorString());
}
