#include "data/store_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QString StoreFiles::moveAside(const QString& path) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString base = path + u".unreadable-" + stamp;
    QString target = base;
    for (int attempt = 2; QFileInfo::exists(target); ++attempt)
        target = base + u'-' + QString::number(attempt);
    QFile file(path);
    if (!file.rename(target))
        throw failure(QStringLiteral("Cannot move aside an unreadable file"), path, file);
    return target;
}

QStringList StoreFiles::temporaryFiles(const QString& path) {
    const QFileInfo info(path);
    const QRegularExpression form(u'^' + QRegularExpression::escape(info.fileName()) +
                                  u"\\.[A-Za-z0-9]{6}$");
    const QDir folder = info.absoluteDir();
    QStringList found;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (form.match(name).hasMatch())
            found << folder.filePath(name);
    }
    return found;
}

FileSystemException StoreFiles::failure(const QString& operation, const QString& path,
                                        const QFileDevice& device) {
    const QFileInfo info(path);
    const bool denied = device.error() == QFileDevice::PermissionsError ||
                        (info.exists() && (!info.isReadable() || !info.isWritable())) ||
                        (!info.exists() && !QFileInfo(info.absolutePath()).isWritable());
    return FileSystemException(denied ? FileSystemException::Kind::AccessDenied
                                      : FileSystemException::Kind::General,
                               operation, path, device.errorString());
}
