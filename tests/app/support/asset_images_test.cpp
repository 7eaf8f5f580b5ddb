// Pictures of the assets folder decoded on the thread pool: what a screen takes is what the file
// holds, a missing file is a null picture, and reading loads none of Qt's image plugins.

#include "support/app_paths.h"
#include "support/asset_images.h"
#include "support/user_folders.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTest>

namespace {
// Whether any of Qt's image format plugins is mapped into this process (Linux).
bool imagePluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/imageformats/");
}
} // namespace

class AssetImagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::useBuildAssets(); }

    // Qt's own reading of a PNG asks every image plugin first, loading each.
    void loadsNoImagePlugin() {
#ifndef Q_OS_LINUX
        QSKIP("reads the process's mapped files from /proc");
#endif
        if (imagePluginLoaded())
            QSKIP("an image plugin was loaded before this test");
        AssetImages::preload(QStringLiteral("images/logo.png"));
        QVERIFY(!AssetImages::take(QStringLiteral("images/logo.png")).isNull());
        QVERIFY(!AssetImages::decode(AppPaths::asset(QStringLiteral("images/icon_no_user.png")))
                     .isNull());
        QVERIFY(!imagePluginLoaded());
        // The check sees a plugin once one is loaded, where the system has any.
        QVERIFY(!QImage(AppPaths::asset(QStringLiteral("images/logo.png"))).isNull());
        if (!QImageReader::supportedImageFormats().contains("gif"))
            QSKIP("no image plugins installed to compare with");
        QVERIFY(imagePluginLoaded());
    }

    void takesWhatTheFileHolds_data() {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<int>("width");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("preloaded");
        QTest::newRow("logo, preloaded") << "images/logo.png" << 0 << QSize(720, 160) << true;
        QTest::newRow("logo, not asked for before")
            << "images/logo.png" << 0 << QSize(720, 160) << false;
        QTest::newRow("no-user picture scaled, preloaded")
            << "images/icon_no_user.png" << 48 << QSize(48, 48) << true;
        QTest::newRow("missing, preloaded") << "images/missing.png" << 0 << QSize() << true;
        QTest::newRow("missing") << "images/missing.png" << 48 << QSize() << false;
    }

    void takesWhatTheFileHolds() {
        QFETCH(QString, asset);
        QFETCH(int, width);
        QFETCH(QSize, size);
        QFETCH(bool, preloaded);
        if (preloaded)
            AssetImages::preload(asset, width);
        const QImage taken = AssetImages::take(asset, width);
        if (size.isEmpty()) {
            QVERIFY(taken.isNull());
            return;
        }
        QCOMPARE(taken.size(), size);
        QImage expected(AppPaths::asset(asset));
        QVERIFY(!expected.isNull());
        if (width > 0)
            expected = expected.scaledToWidth(width, Qt::SmoothTransformation);
        QCOMPARE(taken.convertToFormat(QImage::Format_ARGB32),
                 expected.convertToFormat(QImage::Format_ARGB32));
        // Taken once: a second take decodes the file again.
        QCOMPARE(AssetImages::take(asset, width).size(), size);
    }
};

QTEST_MAIN(AssetImagesTest)
#include "asset_images_test.moc"
