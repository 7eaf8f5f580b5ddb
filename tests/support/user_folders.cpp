/*
 * Gives each test its own per-user folders: the constructor makes data, cache and config inside a
 * fresh temporary folder and points HOME and the XDG variables at them, and the destructor clears
 * the test root and puts HOME back.
 */
#include "support/user_folders.h"

#include "support/app_paths.h"

#include <QCoreApplication>
#include <QDir>

namespace TestSupport {

// HOME is read before it is changed so the destructor can restore it.
UserFolders::UserFolders() : oldHome_(qgetenv("HOME")) {
    const QByteArray root = QFile::encodeName(dir_.path());
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    QDir(dir_.path()).mkpath(QStringLiteral("cache"));
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    QCoreApplication::setOrganizationName(QStringLiteral("Tovalin"));
    QCoreApplication::setApplicationName(QStringLiteral("tovalin_base"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.02"));
    // The same folders where no variable moves them (Windows).
    AppPaths::setUserRootForTesting(dir_.path());
}

UserFolders::~UserFolders() {
    AppPaths::setUserRootForTesting({});
    qputenv("HOME", oldHome_);
}

QString useBuildAssets() {
    const QString dir = QStringLiteral(TOVALIN_TEST_ASSETS_DIR);
    AppPaths::setAssetsDir(dir);
    return dir;
}

} // namespace TestSupport
