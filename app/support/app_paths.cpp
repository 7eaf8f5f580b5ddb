/*
 * Resolves the module's folders from two function-local statics: the asset folder, which the entry
 * sets, and a root that only tests set. Without that root the per-user folders come from
 * QStandardPaths; with it they are built under the root. Either way the folder is created before
 * its path is returned, so each call of appDataDir, cacheDir or configDir also makes sure the
 * folder exists.
 */
#include "support/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
// Built on first use rather than during static initialisation, and empty until setAssetsDir runs.
QString& assetsDirStorage() {
    static QString dir;
    return dir;
}

QString& userRootStorage() {
    static QString root;
    return root;
}

// Under a test's root the folders are laid out as the XDG variables lay them out on Linux:
// <root>/data, /cache and /config, then the organisation and application names.
QString underUserRoot(QStandardPaths::StandardLocation location) {
    const QString& root = userRootStorage();
    const QString names =
        QCoreApplication::organizationName() + u'/' + QCoreApplication::applicationName();
    switch (location) {
    case QStandardPaths::AppDataLocation:
        return root + u"/data/" + names;
    case QStandardPaths::CacheLocation:
        return root + u"/cache/" + names;
    default:
        // AppConfigLocation, and any other location, lands under config.
        return root + u"/config/" + names;
    }
}

QString ensured(QStandardPaths::StandardLocation location) {
    const QString path = userRootStorage().isEmpty() ? QStandardPaths::writableLocation(location)
                                                     : underUserRoot(location);
    // The result of mkpath is not checked, so a folder that could not be made is still returned;
    // PlatformServices::bind finds this out with isDir.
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
    // With an assets folder of /opt/app/assets, asset("fonts/a.ttf") gives
    // /opt/app/assets/fonts/a.ttf, and there is no double slash because cleanPath in setAssetsDir
    // drops a trailing slash.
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

void AppPaths::setUserRootForTesting(const QString& root) {
    // The root is neither cleaned nor created here, and an empty root brings back the system's
    // folders.
    userRootStorage() = root;
}
