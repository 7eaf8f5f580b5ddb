// Unpacking where Windows differs from Linux, run on both: entry names that cannot be files on
// Windows, paths longer than its old 260-character limit, entries aimed outside the folder with
// Windows' own spellings, and replacing an installation that a running game holds.

#include "data/package_unpacker.h"
#include "domain/exception/game_install_exception.h"
#include "domain/exception/package_exception.h"
#include "support/zip_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The files below `folder`, by path relative to it, with their content.
QStringList filesUnder(const QString& folder) {
    QStringList lines;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        lines << QDir(folder).relativeFilePath(path) + u'=' + QString::fromUtf8(file.readAll());
    }
    lines.sort();
    return lines;
}

#ifdef Q_OS_WIN
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif
} // namespace

class PackagePathsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root_;

    QString root() const { return root_->path(); }
    QString archive() const { return root() + u"/game.zip"_s; }
    QString target() const { return root() + u"/games/7-game"_s; }

private slots:
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(root()).mkpath(u"games"_s));
    }
    void cleanup() {
        QDir::setCurrent(QDir::tempPath());
        root_.reset();
    }

    // Each row: one entry besides the program, and what becomes of it, the same on every system:
    // written; skipped (a path that leaves the folder); or the package refused as damaged (a name
    // Windows cannot hold), nothing written and the entry named.
    void namesThePlatformCannotHold_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("outcome");
        const QString written = u"written"_s;
        const QString skipped = u"skipped"_s;
        const QString refused = u"refused"_s;
        QTest::newRow("device name") << u"CON"_s << refused;
        QTest::newRow("device name, any case and extension") << u"aux.txt"_s << refused;
        QTest::newRow("device name in a folder") << u"Data/nul"_s << refused;
        QTest::newRow("numbered device") << u"LPT1.log"_s << refused;
        QTest::newRow("device name as a folder") << u"com3/level.bin"_s << refused;
        QTest::newRow("trailing dot") << u"readme."_s << refused;
        QTest::newRow("trailing space") << u"readme "_s << refused;
        QTest::newRow("alternate data stream") << u"Game.exe:hidden"_s << refused;
        QTest::newRow("wildcard") << u"what?.txt"_s << refused;
        QTest::newRow("reserved characters") << u"a<b>c|d*.txt"_s << refused;
        QTest::newRow("quote") << u"say \"hi\".txt"_s << refused;
        QTest::newRow("control character") << u"bell\x07.txt"_s << refused;
        QTest::newRow("a longer name that starts like a device") << u"CONSOLE.txt"_s << written;
        QTest::newRow("not a device number") << u"com10.txt"_s << written;
        QTest::newRow("Japanese") << u"データ/説明.txt"_s << written;
        // Windows' spellings of paths leaving the folder are skipped everywhere.
        QTest::newRow("backslash parent") << u"..\\evil.txt"_s << skipped;
        QTest::newRow("drive letter") << u"C:\\evil.txt"_s << skipped;
        QTest::newRow("drive-relative") << u"C:evil.txt"_s << skipped;
        QTest::newRow("network share") << u"\\\\server\\share\\evil.txt"_s << skipped;
    }
    void namesThePlatformCannotHold() {
        QFETCH(QString, name);
        QFETCH(QString, outcome);
        ZipWriter::write(archive(), {ZipWriter::file(u"Game.exe"_s, "program", 0755),
                                     ZipWriter::file(name, "entry")});
        if (outcome == u"refused") {
            try {
                PackageUnpacker::unpackNow(archive(), target());
                QFAIL("the package was not refused");
            } catch (const PackageException& failure) {
                QVERIFY2(QString::fromUtf8(failure.what()).contains(name), failure.what());
            }
            QVERIFY(!QFile::exists(target()));
        } else {
            UnpackProgress progress;
            const UnpackResult result =
                PackageUnpacker::unpackNow(archive(), target(), nullptr, &progress);
            const bool written = outcome == u"written";
            QStringList expected{u"Game.exe=program"_s};
            if (written)
                expected << QString(name).replace(u'\\', u'/') + u"=entry"_s;
            expected.sort();
            QCOMPARE(filesUnder(target()), expected);
            QCOMPARE(result.skipped, written ? 0 : 1);
            // The log names what was skipped; the progress ends at what was written.
            QCOMPARE(result.skippedEntries,
                     written ? QStringList() : QStringList{QString(name).replace(u'\\', u'/')});
            QCOMPARE(progress.written.load(), result.bytes);
            QCOMPARE(progress.total.load(), qint64(12)); // declared: "program" and "entry"
        }
        // Nothing beside the installation but the archive.
        QStringList beside{u"game.zip"_s, u"games"_s};
        QCOMPARE(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 beside);
        QCOMPARE(QDir(root() + u"/games"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 outcome == u"refused" ? QStringList() : QStringList{u"7-game"_s});
    }

    // Names as packing tools store them: flagged as UTF-8, or unflagged in UTF-8 or in CP932 (as
    // Windows tools in Japan write them, with characters whose second byte is a backslash). Each
    // row: the entries (name bytes in hex, "*" for the UTF-8 flag) and the files written, the
    // same on every system; none when the package is refused as damaged, naming the entry.
    void namesInTheirEncodings_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("files");
        const QString game = u"ゲーム.exe"_s;
        QTest::newRow("flagged UTF-8")
            << QStringList{u"*e382b2e383bce383a02e657865"_s} << QStringList{game};
        QTest::newRow("unflagged CP932")
            << QStringList{u"8351815b83802e657865"_s} << QStringList{game};
        QTest::newRow("unflagged UTF-8")
            << QStringList{u"e38387e383bce382bf2fe8aaace6988e2e747874"_s}
            << QStringList{u"データ/説明.txt"_s};
        QTest::newRow("CP932 folders, second bytes that are backslashes")
            << QStringList{u"8366815b835e2f90e096be2e747874"_s, u"835c837483672f955c8ea62e747874"_s,
                           u"945c97cd2e646174"_s}
            << QStringList{u"データ/説明.txt"_s, u"ソフト/表示.txt"_s, u"能力.dat"_s};
        QTest::newRow("two CP932 names stay two")
            << QStringList{u"8351815b83802e657865"_s, u"8351815b83672e657865"_s}
            << QStringList{game, u"ゲート.exe"_s};
        QTest::newRow("flagged Latin letters")
            << QStringList{u"*636166c3a92e747874"_s} << QStringList{u"café.txt"_s};
        QTest::newRow("flagged, not UTF-8")
            << QStringList{u"e382b2e383bce383a02e657865"_s, u"*8351815b83802e657865"_s}
            << QStringList();
        QTest::newRow("unflagged, neither UTF-8 nor CP932")
            << QStringList{u"e382b2e383bce383a02e657865"_s, u"8120782e747874"_s} << QStringList();
    }
    void namesInTheirEncodings() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, files);
        QList<ZipWriter::NamedBytes> named;
        for (const QString& entry : std::as_const(entries)) {
            const bool flagged = entry.startsWith(u'*');
            named.append({QByteArray::fromHex(entry.mid(flagged ? 1 : 0).toLatin1()), flagged,
                          QByteArray::number(named.size())});
        }
        ZipWriter::writeNamedBytes(archive(), named);
        if (files.isEmpty()) {
            try {
                PackageUnpacker::unpackNow(archive(), target());
                QFAIL("the package was not refused");
            } catch (const PackageException& failure) {
                // The unreadable name is the second entry.
                QVERIFY2(QString::fromUtf8(failure.what()).contains(u"(entry 2)"_s),
                         failure.what());
            }
            QVERIFY(!QFile::exists(target()));
            return;
        }
        const UnpackResult result = PackageUnpacker::unpackNow(archive(), target());
        QStringList expected;
        for (qsizetype i = 0; i < files.size(); ++i)
            expected << files[i] + u'=' + QString::number(i);
        expected.sort();
        QCOMPARE(filesUnder(target()), expected);
        QCOMPARE(result.skipped, 0);
    }

    // Folders nested past 260 characters of path, as engines' data folders can be.
    void pathsBeyondTheOldLimitAreWritten() {
        QString deep = u"Game_Data"_s;
        while (target().size() + deep.size() < 300)
            deep += u"/StreamingAssets_level"_s;
        ZipWriter::write(archive(), {ZipWriter::file(u"Game.exe"_s, "program", 0755),
                                     ZipWriter::file(deep + u"/asset.bin"_s, "deep")});
        const UnpackResult result = PackageUnpacker::unpackNow(archive(), target());
        QCOMPARE(result.skipped, 0);
        QCOMPARE(filesUnder(target()),
                 (QStringList{u"Game.exe=program"_s, deep + u"/asset.bin=deep"_s}));
        // Replacing it moves and removes the long paths too.
        ZipWriter::write(archive(), {ZipWriter::file(u"Game.exe"_s, "new program", 0755)});
        PackageUnpacker::unpackNow(archive(), target());
        QCOMPARE(filesUnder(target()), QStringList{u"Game.exe=new program"_s});
    }

    // A running game holds its folder: Windows refuses to move it aside, so the update fails with
    // its own reason and the installed version stays whole. Elsewhere nothing holds a folder.
    void updateOfAGameThatRuns() {
        ZipWriter::write(archive(), {ZipWriter::file(u"Game.exe"_s, "old program", 0755),
                                     ZipWriter::file(u"Data/level.txt"_s, "old level")});
        PackageUnpacker::unpackNow(archive(), target());
        ZipWriter::write(archive(), {ZipWriter::file(u"Game.exe"_s, "new program", 0755),
                                     ZipWriter::file(u"Data/level.txt"_s, "new level")});

        // As a game started in its folder does; Windows holds a process's current folder.
        QVERIFY(QDir::setCurrent(target()));
        if (kWindows) {
            QVERIFY_THROWS_EXCEPTION(InstallationInUseException,
                                     PackageUnpacker::unpackNow(archive(), target()));
            QCOMPARE(filesUnder(target()),
                     (QStringList{u"Data/level.txt=old level"_s, u"Game.exe=old program"_s}));
        } else {
            PackageUnpacker::unpackNow(archive(), target());
        }
        QCOMPARE(QDir(root() + u"/games"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{u"7-game"_s});

        // Once the game has ended, the update goes through.
        QVERIFY(QDir::setCurrent(root()));
        PackageUnpacker::unpackNow(archive(), target());
        QCOMPARE(filesUnder(target()),
                 (QStringList{u"Data/level.txt=new level"_s, u"Game.exe=new program"_s}));
    }
};

QTEST_MAIN(PackagePathsTest)
#include "package_paths_test.moc"
