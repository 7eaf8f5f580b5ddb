#include "support/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString& assetsDirStorage() {
    static QString dir;
    return dir;
}

QString ensured(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    QDir().mkpath(path);
    return path;
}
} // namespace

QString AppPaths::assetsDir() {
    return assetsDirStorage();
}
void AppPaths::setAssetsDir(const QString& path) {
    assetsDirStorage() = QDir::cleanPath(path);
}
QString AppPaths::asset(const QString& relativePath) {
    return assetsDirStorage() + u'/' + relativePath;
}

QString AppPaths::appDataDir() {
    return ensured(QStandardPaths::AppDataLocation);
}
QString AppPaths::cacheDir() {
    return ensured(QStandardPaths::CacheLocation);
}
QString AppPaths::configDir() {
    return ensured(QStandardPaths::AppConfigLocation);
}
