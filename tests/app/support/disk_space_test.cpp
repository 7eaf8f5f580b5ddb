// DiskSpace: the free space of a path that does not exist yet is its nearest existing parent's,
// and tests can replace the figure.

#include "support/disk_space.h"

#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

class DiskSpaceTest : public QObject {
    Q_OBJECT

private slots:
    void measuresTheNearestExistingFolder_data() {
        QTest::addColumn<QString>("below");
        QTest::newRow("the folder") << QString();
        QTest::newRow("a missing file in it") << QStringLiteral("/game.zip");
        QTest::newRow("missing folders in it") << QStringLiteral("/12-game/Data/level.bin");
    }

    void measuresTheNearestExistingFolder() {
        QFETCH(QString, below);
        const QTemporaryDir folder;
        QVERIFY(QStorageInfo(folder.path()).bytesAvailable() > 0);
        QVERIFY(DiskSpace::available(folder.path() + below) > 0);
    }

    void aTestCanReplaceTheFigure() {
        const QTemporaryDir folder;
        DiskSpace::setAvailableForTesting(1234);
        QCOMPARE(DiskSpace::available(folder.path()), qint64(1234));
        DiskSpace::setAvailableForTesting(0);
        QCOMPARE(DiskSpace::available(folder.path()), qint64(0));
        // A negative figure means nothing free, not "no replacement".
        DiskSpace::setAvailableForTesting(-1);
        QCOMPARE(DiskSpace::available(folder.path()), qint64(0));
        DiskSpace::setAvailableForTesting(std::nullopt);
        QVERIFY(DiskSpace::available(folder.path()) > 0);
    }
};

QTEST_GUILESS_MAIN(DiskSpaceTest)
#include "disk_space_test.moc"
