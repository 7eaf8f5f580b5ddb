// After the start-up's warm-up the launcher's own icon font is the one drawn, also where the
// system has a font of the same family (the machines that build the launcher have the icon
// font's package installed, with a WOFF2 copy that takes milliseconds to unpack).

#include "app.h"
#include "startup_warm_up.h"
#include "support/app_paths.h"
#include "support/dot_env.h"
#include "support/user_folders.h"
#include "view/component/icon_font.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>

namespace {
// The font files this process has mapped (Linux): FreeType maps each face it opens.
QStringList mappedFontFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(slash));
        if ((path.endsWith(u".ttf") || path.endsWith(u".ttc") || path.endsWith(u".otf") ||
             path.endsWith(u".woff2") || path.endsWith(u".woff")) &&
            !files.contains(path))
            files.append(path);
    }
    return files;
}
} // namespace

class StartupWarmUpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::useBuildAssets(); }

    void bundledIconFontIsDrawn() {
#ifndef Q_OS_LINUX
        QSKIP("reads the process's mapped files from /proc");
#endif
        // No service to connect to early.
        dotenv().loadFromString(QStringLiteral("APP_ENVIRONMENT=local\n"));
        StartupWarmUp::run();
        const QString bundled = AppPaths::asset(QStringLiteral("fonts/MaterialIcons-Regular.ttf"));
        QFont text = QApplication::font();
        text.setFamilies(App::fontFamilies());
        QFontMetrics(text).horizontalAdvance(QStringLiteral("Login ログイン"));
        constexpr char32_t kBell = 0xE7F4;
        QVERIFY(IconFont::hasGlyph(kBell, 24));
        const QStringList files = mappedFontFiles();
        // The icon glyphs come from the bundled file, not from a font of the system.
        QVERIFY2(files.contains(QFileInfo(bundled).canonicalFilePath()) || files.contains(bundled),
                 qPrintable(files.join(u", ")));
        for (const QString& file : files) {
            if (file.contains(u"MaterialIcons"))
                QVERIFY2(file == bundled || file == QFileInfo(bundled).canonicalFilePath(),
                         qPrintable(file));
        }
    }
};

QTEST_MAIN(StartupWarmUpTest)
#include "startup_warm_up_test.moc"
