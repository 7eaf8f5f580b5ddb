// PackageUnpacker on real archives written with libarchive into a temporary folder: nothing lands
// outside the installation folder, modes and layout survive, a failure or a cancel leaves the
// installed folder byte for byte, the free space is checked first, leftovers are cleaned, and
// the event loop keeps running while a package unpacks.

#include "data/package_unpacker.h"
#include "domain/exception/file_system_exception.h"
#include "domain/exception/insufficient_space_exception.h"
#include "domain/exception/package_exception.h"
#include "domain/exception/unpack_cancelled_exception.h"
#include "support/async.h"
#include "support/disk_space.h"
#include "support/task_runner.h"
#include "support/zip_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Entries = QList<ZipWriter::Entry>;

namespace {
QByteArray noise(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // Seeded, so each call with the same size and seed returns the same bytes; that lets a test
    // find a slice of `big` again inside the written archive. Only size / 4 whole 32-bit words are
    // filled, so 200000 bytes takes 50000 words.
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A package that packs small and takes a while to write out: a short file, then `mebibytes` of
// zeros.
void writeZeros(const QString& path, int mebibytes) {
    ZipWriter writer(path);
    writer.add(ZipWriter::file(QStringLiteral("first.txt"), "first"));
    // One 1 MiB buffer (1 << 20 = 1048576 bytes) is appended again and again, so memory stays at
    // one MiB however many mebibytes are written.
    const QByteArray zeros(1 << 20, '\0');
    // The declared size is computed in qint64 because int would overflow from 2048 mebibytes on
    // (2048 << 20 = 2^31). With 256 the entry is 268435456 bytes.
    writer.beginFile(QStringLiteral("zeros.bin"), qint64(zeros.size()) * mebibytes, 0644, false);
    for (int i = 0; i < mebibytes; ++i)
        writer.append(zeros.constData(), zeros.size());
    writer.close();
}

// Every entry below `folder`, links not followed: "path/ mode" for folders, "path -> target"
// for links, "path mode content" for files (a digest when longer than 32 bytes), "path other"
// for anything else.
QStringList tree(const QString& folder) {
    // Lines are sorted before returning, so the result does not depend on the order the iterator
    // visits entries, and two trees compare as plain lists.
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        struct stat status {};
        // lstat describes a link itself rather than what it points to. An entry removed between
        // listing and lstat is recorded as "vanished" instead of aborting the walk.
        if (lstat(QFile::encodeName(path).constData(), &status) != 0) {
            lines << name + u" vanished";
            continue;
        }
        // Masking with 07777 keeps the permission and set-id bits and drops the file type, padded
        // to four octal digits: a 0100644 regular file gives "0644".
        const QString mode = QString::number(status.st_mode & 07777, 8).rightJustified(4, u'0');
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            // readlink does not add a terminating zero, so only `length` bytes are used. qMax
            // turns a failed call (-1) into an empty target.
            const ssize_t length =
                readlink(QFile::encodeName(path).constData(), target, sizeof target);
            lines << name + u" -> " +
                         QFile::decodeName(QByteArray(target, qMax<ssize_t>(0, length)));
        } else if (S_ISDIR(status.st_mode)) {
            lines << name + u"/ " + mode;
        } else if (S_ISREG(status.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray content = file.readAll();
            // Contents longer than 32 bytes become a SHA-1 hex digest, so a 200000-byte file still
            // fits on one comparable line while short texts stay readable.
            lines << name + u' ' + mode + u' ' +
                         (content.size() <= 32
                              ? QString::fromUtf8(content)
                              : QString::fromLatin1(
                                    QCryptographicHash::hash(content, QCryptographicHash::Sha1)
                                        .toHex()));
        } else {
            lines << name + u" other";
        }
    }
    lines.sort();
    return lines;
}

// Lowers the largest file this process may write, so a write fails as on a full disk.
class FileSizeLimit {
public:
    // Saves the current limit and ignores SIGXFSZ before lowering the limit. With the signal
    // ignored, a write past the limit fails with an error the unpacker can report, instead of the
    // process being killed.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores the saved limit and the previous handler, so the limit lasts exactly as long as the
    // object's scope.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

// An unpack() running in the event loop, observed from outside.
struct Running {
    // Exactly one of `result` and `error` is set once `done` is true; tests poll `done` through
    // QTRY macros while the event loop runs.
    std::optional<UnpackResult> result;
    std::exception_ptr error;
    bool done = false;
};

// Catches every exception so a failing unpack is recorded rather than escaping the detached
// coroutine. `done` is set only after either outcome has been stored.
QCoro::Task<void> runInto(QCoro::Task<UnpackResult> task, std::shared_ptr<Running> running) {
    try {
        running->result = co_await std::move(task);
    } catch (...) {
        running->error = std::current_exception();
    }
    running->done = true;
}

// The returned task of runInto is not awaited. The shared_ptr keeps Running alive for both the
// coroutine and the test, whichever finishes last.
std::shared_ptr<Running> start(QCoro::Task<UnpackResult> task) {
    auto running = std::make_shared<Running>();
    runInto(std::move(task), running);
    return running;
}

QString describe(std::exception_ptr error) {
    // A null error gives an empty string, so QVERIFY2 messages can be built before knowing whether
    // anything failed.
    return error ? Async::describe(error) : QString();
}

enum class Failure { Package, FileSystem, Space, Cancelled };

// Maps the stored exception to its category by rethrowing it. Any other exception type propagates
// out of this function. Callers check that the error is set before calling.
Failure failureOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const PackageException&) {
        return Failure::Package;
    } catch (const FileSystemException&) {
        return Failure::FileSystem;
    } catch (const InsufficientSpaceException&) {
        return Failure::Space;
    } catch (const UnpackCancelledException&) {
        return Failure::Cancelled;
    }
}
} // namespace

// Each test function, and each data row, gets a fresh temporary root holding the archive, the
// installation folder "game" and its sibling work folders, plus outside/keep.txt as a file that
// must never change.
class PackageUnpackerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root_;
    // Holds the umask from before the test case so cleanupTestCase can restore it.
    mode_t oldMask_ = 0;

    QString root() const { return root_->path(); }
    // The archive and the target are siblings in one root, so target().partial and target().old
    // appear next to them and can be checked with QFileInfo::exists.
    QString archive() const { return root() + u"/game.zip"; }
    QString target() const { return root() + u"/game"; }

    // Everything in the temporary root outside the installation folder.
    QStringList outside() const {
        // Drops the installation folder's lines: "game/..." covers the folder and its contents,
        // and "game " covers a link or file named game. The archive "game.zip" stays in the list.
        QStringList lines = tree(root());
        lines.removeIf([](const QString& line) {
            return line.startsWith(u"game/") || line.startsWith(u"game ");
        });
        return lines;
    }

    // The installed folder of the failure and cancel cases.
    void install() {
        // Builds a known installation with an executable, a 200000-byte noise file and a text
        // file. The archive is removed afterwards, so later snapshots of the root do not contain
        // it and the next write starts from nothing.
        const Entries entries = {
            ZipWriter::file(QStringLiteral("Game.exe"), "old program", 0755),
            ZipWriter::storedFile(QStringLiteral("Data/level.bin"), noise(200000, 1)),
            ZipWriter::file(QStringLiteral("Data/config.txt"), "old")};
        ZipWriter::write(archive(), entries);
        PackageUnpacker::unpackNow(archive(), target());
        QFile::remove(archive());
    }

    // `before` is taken after the archive is written, so game.zip appears on both sides. Links
    // count as files in the result: "file through a link leading out" has 3 entries and 1 skipped,
    // so files must be 2.
    void checkExtraction(const Entries& entries, const QStringList& expected, qint64 skipped) {
        ZipWriter::write(archive(), entries);
        const QStringList before = outside();
        const UnpackResult result = PackageUnpacker::unpackNow(archive(), target());
        QCOMPARE(outside(), before);
        QCOMPARE(tree(target()), expected);
        QCOMPARE(result.skipped, skipped);
        QCOMPARE(result.files, qint64(entries.size()) - skipped);
    }

private slots:
    // A fixed umask of 022 makes created folders 0755 whatever the environment sets, which the
    // expected lines rely on.
    void initTestCase() { oldMask_ = umask(022); }
    void cleanupTestCase() { umask(oldMask_); }

    // keep.txt is the sentinel for writes escaping the installation folder: outside() and the
    // leftovers test expect it unchanged.
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        QDir(root()).mkpath(QStringLiteral("outside"));
        QFile keep(root() + u"/outside/keep.txt");
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
    }

    void cleanup() {
        // Clears the free-space override so a row of checksTheFreeSpaceFirst cannot affect later
        // tests. Resetting root_ then deletes the temporary folder.
        DiskSpace::setAvailableForTesting(std::nullopt);
        root_.reset();
    }

    // One malicious entry per row, beside a good one; "@ROOT@" is the temporary root.
    void refusesEntriesLeavingTheFolder_data() {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qint64>("skipped");
        // Every row pairs its malicious entry with `good`, which must still be written, so a
        // refused entry skips just itself rather than failing the whole package.
        const auto good = ZipWriter::file(QStringLiteral("good.txt"), "good");
        const QString goodLine = QStringLiteral("good.txt 0644 good");
        const auto evil = [](const QString& name) { return ZipWriter::file(name, "evil"); };

        QTest::newRow("parent part") << Entries{evil(QStringLiteral("../evil.txt")), good}
                                     << QStringList{goodLine} << qint64(1);
        QTest::newRow("parent part deeper")
            << Entries{evil(QStringLiteral("a/../../evil.txt")), good} << QStringList{goodLine}
            << qint64(1);
        QTest::newRow("parent part with backslashes")
            << Entries{evil(QStringLiteral("a\\..\\..\\evil.txt")), good} << QStringList{goodLine}
            << qint64(1);
        QTest::newRow("absolute path") << Entries{evil(QStringLiteral("@ROOT@/evil.txt")), good}
                                       << QStringList{goodLine} << qint64(1);
        QTest::newRow("drive letter") << Entries{evil(QStringLiteral("C:/evil.txt")), good}
                                      << QStringList{goodLine} << qint64(1);
        QTest::newRow("drive letter without separator")
            << Entries{evil(QStringLiteral("c:evil.txt")), good} << QStringList{goodLine}
            << qint64(1);
        QTest::newRow("nothing left of the path")
            << Entries{evil(QStringLiteral("./.")), good} << QStringList{goodLine} << qint64(1);
        QTest::newRow("link leading out")
            << Entries{ZipWriter::link(QStringLiteral("escape"), QStringLiteral("../outside")),
                       good}
            << QStringList{goodLine} << qint64(1);
        QTest::newRow("link with an absolute target")
            << Entries{ZipWriter::link(QStringLiteral("escape"), QStringLiteral("@ROOT@/outside")),
                       good}
            << QStringList{goodLine} << qint64(1);
        QTest::newRow("link with a drive letter")
            << Entries{ZipWriter::link(QStringLiteral("escape"), QStringLiteral("C:\\Windows")),
                       good}
            << QStringList{goodLine} << qint64(1);
        // The link is refused, so "escape" becomes an ordinary folder and evil.txt lands inside
        // it. Only the link counts as skipped.
        QTest::newRow("file through a link leading out")
            << Entries{ZipWriter::link(QStringLiteral("escape"), QStringLiteral("../outside")),
                       evil(QStringLiteral("escape/evil.txt")), good}
            << QStringList{QStringLiteral("escape/ 0755"),
                           QStringLiteral("escape/evil.txt 0644 evil"), goodLine}
            << qint64(1);
        // "self" leads to the folder itself; "self/up" would climb out from there.
        QTest::newRow("link through a link")
            << Entries{ZipWriter::link(QStringLiteral("self"), QStringLiteral(".")),
                       ZipWriter::link(QStringLiteral("self/up"), QStringLiteral("..")),
                       evil(QStringLiteral("self/up/evil.txt")), good}
            << QStringList{goodLine, QStringLiteral("self -> ."), QStringLiteral("up/ 0755"),
                           QStringLiteral("up/evil.txt 0644 evil")}
            << qint64(1);
        // Resolved from sub, "x/../../.." cancels x with the first "..", and the remaining two
        // climb from sub past the installation folder, so the link is refused even though its
        // first part is a plain name.
        QTest::newRow("link climbing after a name")
            << Entries{ZipWriter::folder(QStringLiteral("sub")),
                       ZipWriter::link(QStringLiteral("sub/escape"), QStringLiteral("x/../../..")),
                       good}
            << QStringList{goodLine, QStringLiteral("sub/ 0755")} << qint64(1);
        // Device and socket entries are refused like paths that leave the folder, each counted as
        // skipped.
        QTest::newRow("character device")
            << Entries{ZipWriter::special(QStringLiteral("evil-device"), S_IFCHR | 0666), good}
            << QStringList{goodLine} << qint64(1);
        QTest::newRow("block device")
            << Entries{ZipWriter::special(QStringLiteral("evil-device"), S_IFBLK | 0666), good}
            << QStringList{goodLine} << qint64(1);
        QTest::newRow("socket") << Entries{ZipWriter::special(QStringLiteral("evil-socket"),
                                                              S_IFSOCK | 0666),
                                           good}
                                << QStringList{goodLine} << qint64(1);
        // Links that stay inside are kept. The backslash target "..\\lib" is stored as "../lib",
        // and bin/lib/more.txt is written through that link into lib/more.txt, so nothing is
        // skipped.
        QTest::newRow("link inside is kept")
            << Entries{ZipWriter::file(QStringLiteral("lib/real.txt"), "real"),
                       ZipWriter::link(QStringLiteral("bin/real.txt"),
                                       QStringLiteral("../lib/real.txt")),
                       ZipWriter::link(QStringLiteral("bin/lib"), QStringLiteral("..\\lib")),
                       ZipWriter::file(QStringLiteral("bin/lib/more.txt"), "more"), good}
            << QStringList{QStringLiteral("bin/ 0755"),
                           QStringLiteral("bin/lib -> ../lib"),
                           QStringLiteral("bin/real.txt -> ../lib/real.txt"),
                           goodLine,
                           QStringLiteral("lib/ 0755"),
                           QStringLiteral("lib/more.txt 0644 more"),
                           QStringLiteral("lib/real.txt 0644 real")}
            << qint64(0);
    }

    // The temporary root is only known at run time, so the marker is substituted here. For links
    // the target lives in `content`; file contents never carry the marker.
    void refusesEntriesLeavingTheFolder() {
        QFETCH(Entries, entries);
        QFETCH(QStringList, expected);
        QFETCH(qint64, skipped);
        for (ZipWriter::Entry& entry : entries) {
            entry.name.replace(QStringLiteral("@ROOT@"), root());
            if (entry.kind == ZipWriter::Kind::Link)
                entry.content.replace("@ROOT@", root().toUtf8());
        }
        checkExtraction(entries, expected, skipped);
    }

    void keepsLayoutAndModes_data() {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nested folders")
            << Entries{ZipWriter::file(QStringLiteral("a/b/c/deep.txt"), "deep"),
                       ZipWriter::folder(QStringLiteral("a/empty/"))}
            << QStringList{QStringLiteral("a/ 0755"), QStringLiteral("a/b/ 0755"),
                           QStringLiteral("a/b/c/ 0755"),
                           QStringLiteral("a/b/c/deep.txt 0644 deep"),
                           QStringLiteral("a/empty/ 0755")};
        QTest::newRow("dot and empty parts")
            << Entries{ZipWriter::file(QStringLiteral("./x.txt"), "x"),
                       ZipWriter::file(QStringLiteral("a//b.txt"), "b"),
                       ZipWriter::file(QStringLiteral("a/./c.txt"), "c")}
            << QStringList{QStringLiteral("a/ 0755"), QStringLiteral("a/b.txt 0644 b"),
                           QStringLiteral("a/c.txt 0644 c"), QStringLiteral("x.txt 0644 x")};
        QTest::newRow("backslashes")
            << Entries{ZipWriter::file(QStringLiteral("Data\\Managed\\a.dll"), "dll")}
            << QStringList{QStringLiteral("Data/ 0755"), QStringLiteral("Data/Managed/ 0755"),
                           QStringLiteral("Data/Managed/a.dll 0644 dll")};
        // Permission bits survive while set-id bits are dropped: 04755 becomes 0755 and 02750
        // becomes 0750.
        QTest::newRow("executable bits, no set-id bits")
            << Entries{ZipWriter::file(QStringLiteral("run.sh"), "#!/bin/sh", 0755),
                       ZipWriter::file(QStringLiteral("setuid"), "s", 04755),
                       ZipWriter::file(QStringLiteral("setgid"), "g", 02750),
                       ZipWriter::file(QStringLiteral("readonly.txt"), "r", 0444)}
            << QStringList{QStringLiteral("readonly.txt 0444 r"),
                           QStringLiteral("run.sh 0755 #!/bin/sh"), QStringLiteral("setgid 0750 g"),
                           QStringLiteral("setuid 0755 s")};
        // The folder's 0555 is widened to 0755, so the file inside it can still be written.
        QTest::newRow("folder without owner rights stays writable")
            << Entries{ZipWriter::folder(QStringLiteral("locked/"), 0555),
                       ZipWriter::file(QStringLiteral("locked/in.txt"), "in")}
            << QStringList{QStringLiteral("locked/ 0755"), QStringLiteral("locked/in.txt 0644 in")};
        // Duplicate names are allowed: the later entry's content and its mode 0755 win.
        QTest::newRow("a later entry replaces a file")
            << Entries{ZipWriter::file(QStringLiteral("twice.txt"), "first"),
                       ZipWriter::file(QStringLiteral("twice.txt"), "second", 0755)}
            << QStringList{QStringLiteral("twice.txt 0755 second")};
        // The link alias.txt is replaced by a real file, and real.txt keeps its own content.
        QTest::newRow("a file replacing a link is not written through it")
            << Entries{ZipWriter::file(QStringLiteral("real.txt"), "real"),
                       ZipWriter::link(QStringLiteral("alias.txt"), QStringLiteral("real.txt")),
                       ZipWriter::file(QStringLiteral("alias.txt"), "own")}
            << QStringList{QStringLiteral("alias.txt 0644 own"),
                           QStringLiteral("real.txt 0644 real")};
        QTest::newRow("names beyond ASCII")
            << Entries{ZipWriter::file(QStringLiteral("データ/ゲーム.txt"), "jp")}
            << QStringList{QStringLiteral("データ/ 0755"),
                           QStringLiteral("データ/ゲーム.txt 0644 jp")};
    }

    void keepsLayoutAndModes() {
        QFETCH(Entries, entries);
        QFETCH(QStringList, expected);
        checkExtraction(entries, expected, 0);
    }

    // libarchive converts names through the locale; a session without LANG runs in "C", where
    // it could not convert a UTF-8 name beyond ASCII and the entry went missing.
    void keepsNamesBeyondAsciiInEveryLocale_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("C") << QByteArray("C");
        QTest::newRow("POSIX") << QByteArray("POSIX");
        QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8");
    }

    void keepsNamesBeyondAsciiInEveryLocale() {
        QFETCH(QByteArray, locale);
        const Entries entries = {ZipWriter::file(QStringLiteral("データ/ゲーム.txt"), "jp"),
                                 ZipWriter::file(QStringLiteral("café.txt"), "fr")};
        ZipWriter::write(archive(), entries);
        // setlocale returns a pointer that a later call may overwrite, so the previous name is
        // copied into a QByteArray before switching.
        const QByteArray previous = std::setlocale(LC_ALL, nullptr);
        QVERIFY(std::setlocale(LC_ALL, locale.constData()));
        // The guard restores the locale even when a QCOMPARE below returns early from the test.
        const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, previous.constData()); });
        const UnpackResult result = PackageUnpacker::unpackNow(archive(), target());
        // An entry whose name could not be converted would appear in skippedEntries, so an empty
        // list shows every name was written.
        QCOMPARE(result.skippedEntries, QStringList());
        QCOMPARE(tree(target()),
                 (QStringList{QStringLiteral("café.txt 0644 fr"), QStringLiteral("データ/ 0755"),
                              QStringLiteral("データ/ゲーム.txt 0644 jp")}));
    }

    void replacesTheWholeFolder() {
        install();
        // A file the game created, absent from the package, must disappear: the folder is
        // replaced, not merged.
        QFile extra(target() + u"/Data/saved-by-game.txt");
        QVERIFY(extra.open(QIODevice::WriteOnly));
        extra.close();
        const Entries entries = {ZipWriter::file(QStringLiteral("Game.exe"), "new program", 0755)};
        ZipWriter::write(archive(), entries);

        const UnpackResult result =
            TestSupport::runTask(PackageUnpacker::unpack(archive(), target()));

        // One file, nothing skipped, 11 bytes, the length of "new program", and no skipped names.
        QCOMPARE(result, (UnpackResult{1, 0, 11, {}}));
        QCOMPARE(tree(target()), QStringList{QStringLiteral("Game.exe 0755 new program")});
        QVERIFY(!QFileInfo::exists(target() + u".partial"));
        QVERIFY(!QFileInfo::exists(target() + u".old"));
    }

    // A folder moved elsewhere by its user and linked back stays where the user put it.
    void replacesTheFolderALinkNames() {
        // The installation folder is a link to a folder under "outside". After unpacking, the link
        // must still point there and the moved folder holds only the new content, with old.txt
        // gone.
        const QString moved = root() + u"/outside/moved-game";
        QDir(moved).mkpath(QStringLiteral("."));
        QFile old(moved + u"/old.txt");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QVERIFY(QFile::link(moved, target()));
        const Entries entries = {ZipWriter::file(QStringLiteral("new.txt"), "new")};
        ZipWriter::write(archive(), entries);

        PackageUnpacker::unpackNow(archive(), target());

        QCOMPARE(QFileInfo(target()).symLinkTarget(), moved);
        QCOMPARE(tree(moved), QStringList{QStringLiteral("new.txt 0644 new")});
        QCOMPARE(
            tree(root() + u"/outside"),
            (QStringList{QStringLiteral("keep.txt 0644 keep"), QStringLiteral("moved-game/ 0755"),
                         QStringLiteral("moved-game/new.txt 0644 new")}));
    }

    void failureKeepsTheInstallation_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<Failure>("failure");
        QTest::newRow("cut short") << QStringLiteral("cut short") << Failure::Package;
        QTest::newRow("damaged data") << QStringLiteral("damaged data") << Failure::Package;
        QTest::newRow("not an archive") << QStringLiteral("not an archive") << Failure::Package;
        QTest::newRow("empty file") << QStringLiteral("empty file") << Failure::Package;
        QTest::newRow("no file") << QStringLiteral("no file") << Failure::Package;
        QTest::newRow("a write fails") << QStringLiteral("a write fails") << Failure::FileSystem;
    }

    // Each row breaks the same three-entry package in a different way and expects the installed
    // tree unchanged, with neither work folder left behind.
    void failureKeepsTheInstallation() {
        QFETCH(QString, damage);
        QFETCH(Failure, failure);
        install();
        const QStringList installed = tree(target());
        // The damaged entry comes after others, so part of the package was written when it fails.
        const QByteArray big = noise(1 << 20, 2);
        const Entries entries = {
            ZipWriter::file(QStringLiteral("Game.exe"), "new program", 0755),
            ZipWriter::storedFile(QStringLiteral("Data/first.bin"), noise(300000, 3)),
            ZipWriter::storedFile(QStringLiteral("Data/big.bin"), big)};
        ZipWriter::write(archive(), entries);
        QFile file(archive());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (damage == u"cut short") {
            bytes.truncate(bytes.size() / 2);
        } else if (damage == u"damaged data") {
            // indexOf returns -1 when the slice is missing, which would make `at` 9; the check
            // that `at` is above 10 rules that out. Flipping a byte 10 bytes into the slice
            // damages big.bin's data only.
            const qsizetype at = bytes.indexOf(big.mid(500000, 64)) + 10;
            QVERIFY(at > 10);
            bytes[at] = char(~bytes[at]);
        } else if (damage == u"not an archive") {
            bytes = QByteArray("<html>Not found</html>");
        } else if (damage == u"empty file") {
            bytes.clear();
        }
        // Truncating and rewriting in place gives the archive the damaged bytes while keeping its
        // path.
        QVERIFY(file.resize(0));
        file.write(bytes);
        file.close();
        if (damage == u"no file")
            QFile::remove(archive());

        std::exception_ptr error;
        try {
            // The limit lives inside the try block, so it is lifted before the trees are read
            // back. At 500000 bytes, first.bin's 300000 bytes fit, and the 1 MiB big.bin cannot.
            std::optional<FileSizeLimit> limit;
            if (damage == u"a write fails")
                limit.emplace(500000);
            TestSupport::runTask(PackageUnpacker::unpack(archive(), target()));
        } catch (...) {
            error = std::current_exception();
        }

        QVERIFY2(error, "the unpacking succeeded");
        QCOMPARE(failureOf(error), failure);
        QCOMPARE(tree(target()), installed);
        QVERIFY(!QFileInfo::exists(target() + u".partial"));
        QVERIFY(!QFileInfo::exists(target() + u".old"));
    }

    void checksTheFreeSpaceFirst_data() {
        QTest::addColumn<qint64>("shortBy");
        QTest::newRow("one byte short") << qint64(1);
        QTest::newRow("nothing free") << qint64(-1);
        QTest::newRow("just enough") << qint64(0);
    }

    void checksTheFreeSpaceFirst() {
        QFETCH(qint64, shortBy);
        install();
        const QStringList before = tree(root());
        const Entries entries = {
            ZipWriter::file(QStringLiteral("a.bin"), noise(70000, 4)),
            ZipWriter::file(QStringLiteral("sub/b.txt"), QByteArray(5000, 'b')),
            ZipWriter::link(QStringLiteral("c"), QStringLiteral("a.bin"))};
        ZipWriter::write(archive(), entries);
        // 70000 + 5000 bytes of file content; the link adds nothing to the uncompressed size.
        const qint64 needed = 75000;
        QCOMPARE(PackageUnpacker::uncompressedSize(archive()), needed);
        // The unpacking leaves a margin free on the volume.
        const qint64 available = shortBy < 0 ? 0 : needed + PackageUnpacker::kMarginBytes - shortBy;
        DiskSpace::setAvailableForTesting(available);

        if (shortBy == 0) {
            QCOMPARE(PackageUnpacker::unpackNow(archive(), target()).bytes, needed);
            return;
        }
        try {
            PackageUnpacker::unpackNow(archive(), target());
            QFAIL("the unpacking did not check the free space");
        } catch (const InsufficientSpaceException& e) {
            QCOMPARE(e.neededBytes(), needed + PackageUnpacker::kMarginBytes);
            QCOMPARE(e.availableBytes(), available);
            // The exception names the folder whose volume was checked: the root, the parent of the
            // installation folder.
            QCOMPARE(e.folder(), root());
            QVERIFY(QString::fromUtf8(e.what()).contains(
                QString::number(needed + PackageUnpacker::kMarginBytes)));
        }
        QStringList after = tree(root());
        // `before` was taken before the archive was written, so game.zip is the only expected
        // difference.
        after.removeIf([](const QString& line) { return line.startsWith(u"game.zip "); });
        QCOMPARE(after, before);
    }

    void cancelLeavesTheInstallation_data() {
        QTest::addColumn<bool>("beforeStart");
        QTest::newRow("before the start") << true;
        QTest::newRow("while writing") << false;
    }

    void cancelLeavesTheInstallation() {
        QFETCH(bool, beforeStart);
        install();
        const QStringList installed = tree(target());
        writeZeros(archive(), 256);
        // The flag is shared with the unpacker. For "before the start" it is already set when
        // unpack begins.
        const auto cancel = std::make_shared<std::atomic_bool>(beforeStart);

        const auto running = start(PackageUnpacker::unpack(archive(), target(), cancel));
        if (!beforeStart) {
            // Waits until zeros.bin exists in the partial folder, so the cancel arrives while
            // writing is under way. `done` also ends the wait if unpacking finished first; the
            // error check below then fails that row.
            QTRY_VERIFY_WITH_TIMEOUT(
                running->done || QFileInfo::exists(target() + u".partial/zeros.bin"), 20000);
            cancel->store(true);
        }
        QTRY_VERIFY_WITH_TIMEOUT(running->done, 20000);

        QVERIFY2(running->error, "the unpacking was not cancelled");
        QCOMPARE(failureOf(running->error), Failure::Cancelled);
        QCOMPARE(tree(target()), installed);
        QVERIFY(!QFileInfo::exists(target() + u".partial"));
    }

    void discardsLeftovers_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("installed");
        QTest::newRow("nothing left")
            << QStringList{QStringLiteral("game")} << QStringLiteral("game");
        QTest::newRow("a partial unpacking")
            << QStringList{QStringLiteral("game"), QStringLiteral("game.partial")}
            << QStringLiteral("game");
        QTest::newRow("an old folder after the swap")
            << QStringList{QStringLiteral("game"), QStringLiteral("game.old")}
            << QStringLiteral("game");
        QTest::newRow("a crash between the renames")
            << QStringList{QStringLiteral("game.old"), QStringLiteral("game.partial")}
            << QStringLiteral("game.old");
        QTest::newRow("a first unpacking cut short")
            << QStringList{QStringLiteral("game.partial")} << QString();
    }

    void discardsLeftovers() {
        QFETCH(QStringList, folders);
        QFETCH(QString, installed);
        // Each folder gets sub/from-<name>.txt holding its own name, so the tree of the surviving
        // folder shows which of them became the installation.
        for (const QString& folder : folders) {
            QDir(root()).mkpath(folder + u"/sub");
            QFile file(root() + u'/' + folder + u"/sub/from-" + folder + u".txt");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(folder.toUtf8());
        }
        const QStringList expected =
            installed.isEmpty() ? QStringList() : tree(root() + u'/' + installed);

        PackageUnpacker::discardLeftovers(target());

        QCOMPARE(QFileInfo::exists(target()), !installed.isEmpty());
        if (!installed.isEmpty())
            QCOMPARE(tree(target()), expected);
        QVERIFY(!QFileInfo::exists(target() + u".partial"));
        QVERIFY(!QFileInfo::exists(target() + u".old"));
        QCOMPARE(tree(root() + u"/outside"), QStringList{QStringLiteral("keep.txt 0644 keep")});
    }

    // Two downloads of one game may end together: each unpacks whole, one after the other.
    void unpacksIntoOneFolderInTurn() {
        // Eight 1 MiB parts with different seeds make the two packages differ in every part. Each
        // is first unpacked alone to get a reference tree.
        const QString second = root() + u"/second.zip";
        Entries first;
        Entries other;
        for (int i = 0; i < 8; ++i) {
            const QString name = u"Data/part" + QString::number(i) + u".bin";
            first << ZipWriter::storedFile(name, noise(1 << 20, quint32(10 + i)));
            other << ZipWriter::storedFile(name, noise(1 << 20, quint32(20 + i)));
        }
        other << ZipWriter::file(QStringLiteral("second.txt"), "second");
        ZipWriter::write(archive(), first);
        ZipWriter::write(second, other);
        PackageUnpacker::unpackNow(archive(), root() + u"/first-alone");
        PackageUnpacker::unpackNow(second, root() + u"/second-alone");
        const QStringList firstAlone = tree(root() + u"/first-alone");
        const QStringList secondAlone = tree(root() + u"/second-alone");

        const auto one = start(PackageUnpacker::unpack(archive(), target()));
        // Both unpacks target one folder and run in the same event loop. The result must equal one
        // whole package, never a mix of parts from both.
        const auto two = start(PackageUnpacker::unpack(second, target()));
        QTRY_VERIFY_WITH_TIMEOUT(one->done && two->done, 60000);

        QVERIFY2(!one->error, qPrintable(describe(one->error)));
        QVERIFY2(!two->error, qPrintable(describe(two->error)));
        const QStringList result = tree(target());
        QVERIFY(result == firstAlone || result == secondAlone);
        QVERIFY(!QFileInfo::exists(target() + u".partial"));
        QVERIFY(!QFileInfo::exists(target() + u".old"));
    }

    void eventLoopRunsWhileUnpacking() {
        writeZeros(archive(), 256);
        int ticks = 0;
        // The 10 ms timer counts ticks only until the unpack is done. At least 5 ticks means the
        // loop kept serving events for roughly 50 ms or more while unpacking.
        QTimer timer;
        timer.setInterval(10);
        const auto running = start(PackageUnpacker::unpack(archive(), target()));
        connect(&timer, &QTimer::timeout, this, [&] {
            if (!running->done)
                ++ticks;
        });
        timer.start();

        QTRY_VERIFY_WITH_TIMEOUT(running->done, 60000);

        QVERIFY(!running->error);
        // 256 << 20 = 268435456 bytes of zeros plus the 5 bytes of "first".
        QCOMPARE(running->result->bytes, qint64(256 << 20) + 5);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }
};

// Runs the test class with a QCoreApplication, which is enough for the event loop, timers and
// coroutines used here.
QTEST_GUILESS_MAIN(PackageUnpackerTest)
#include "package_unpacker_test.moc"
