// The demo service's downloads over real HTTP: game packages unpacked with libarchive and their
// programs run, ranges, streamed large packages, the download scenarios, releases and images.

#include "dev_server.h"
#include "generated_zip.h"
#include "http_exchange.h"
#include "raw_http.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

namespace {
// Result of unpack: ok turns true only after every entry was read to its end and written. entries
// keeps the names as stored in the archive, in the order they were met, including those handled
// before a failure. error holds libarchive's message for the step that failed.
struct Unpacked {
    bool ok = false;
    QStringList entries;
    QString error;
};

// Unpacks a ZIP file as the launcher does: from the file, keeping permissions. Every entry's
// data is read, so a bad CRC or a cut-off archive fails.
Unpacked unpack(const QString& zipPath, const QString& folder) {
    Unpacked result;
    // Both handles sit in unique_ptrs with libarchive's free functions as deleters, so every early
    // return below releases them.
    std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                         archive_read_free);
    std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(archive_write_disk_new(),
                                                                          archive_write_free);
    archive_read_support_format_zip(reader.get());
    // ARCHIVE_EXTRACT_PERM keeps each entry's mode bits, which is how the executable bit of a
    // game's program reaches the disk for the tests that run it. ARCHIVE_EXTRACT_TIME restores the
    // stored modification times.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME);
    const QByteArray path = QFile::encodeName(zipPath);
    // The file is read in 64 KiB blocks. A file that cannot be opened or is not recognised as a
    // ZIP ends here with ok still false.
    if (archive_read_open_filename(reader.get(), path.constData(), 64 * 1024) != ARCHIVE_OK) {
        result.error = QString::fromUtf8(archive_error_string(reader.get()));
        return result;
    }
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Only codes below ARCHIVE_WARN (failed or fatal) stop the unpacking; a warning lets the
        // entry go on.
        if (status < ARCHIVE_WARN) {
            result.error = QString::fromUtf8(archive_error_string(reader.get()));
            return result;
        }
        // The name is recorded before the pathname is rewritten, so entries lists archive names
        // such as "Game_Data/app.info", not paths under folder.
        const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry));
        result.entries.append(name);
        // The archive name is appended to folder unchanged, so "bin/Game.exe" unpacked into
        // "/tmp/x/game" lands at "/tmp/x/game/bin/Game.exe".
        const QByteArray target = QFile::encodeName(folder + u'/' + name);
        archive_entry_set_pathname(entry, target.constData());
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            result.error = QString::fromUtf8(archive_error_string(writer.get()));
            return result;
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        // Each block is written at the offset libarchive reports for it. The loop stops on the
        // first status other than ARCHIVE_OK, whether the normal ARCHIVE_EOF or a read error.
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
               ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
                result.error = QString::fromUtf8(archive_error_string(writer.get()));
                return result;
            }
        }
        // Ending on anything but ARCHIVE_EOF means the entry's data could not be read to its end,
        // as with a bad CRC or an archive cut short.
        if (read != ARCHIVE_EOF) {
            result.error = QString::fromUtf8(archive_error_string(reader.get()));
            return result;
        }
        // Finishing the entry closes the file on disk before the next header is read; its return
        // value is not looked at.
        archive_write_finish_entry(writer.get());
    }
    // Reached only when archive_read_next_header reported the end of the archive.
    result.ok = true;
    return result;
}

// True only when the file opens and every byte is written. WriteOnly truncates a file that is
// already there.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lines of a UTF-8 text file, without the empty piece a final newline leaves: "a\nb\n" gives {"a",
// "b"} and an empty file gives {}. A file that cannot be opened also gives {}, so a comparison
// with the expected lines then fails.
QStringList lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The entries of a ZIP file as libarchive reads them from the file (so with the central
// directory's types): "name file", "name device" or "name -> target".
QStringList entryList(const QString& zipPath) {
    // The data of the entries is never read; libarchive passes over it when the next header is
    // asked for.
    QStringList entries;
    std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                         archive_read_free);
    archive_read_support_format_zip(reader.get());
    const QByteArray path = QFile::encodeName(zipPath);
    // A single marker entry instead of an empty list, so a comparison with the expected entries
    // fails and shows why.
    if (archive_read_open_filename(reader.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
        return {u"cannot open"_s};
    struct archive_entry* entry = nullptr;
    // The loop ends on the first status other than ARCHIVE_OK, warnings included, so a list can
    // stop short of the archive's last entry.
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry));
        switch (archive_entry_filetype(entry)) {
        case AE_IFLNK:
            entries.append(name + u" -> "_s + QString::fromUtf8(archive_entry_symlink_utf8(entry)));
            break;
        case AE_IFCHR:
        case AE_IFBLK:
        case AE_IFIFO:
            entries.append(name + u" device"_s);
            break;
        default:
            // Regular files, directories and any other type land here; a non-null hard link target
            // turns the label into " hard link".
            entries.append(name + (archive_entry_hardlink(entry) ? u" hard link"_s : u" file"_s));
        }
    }
    return entries;
}

// One regular file of an archive as fileEntries reads it.
struct Entry {
    QByteArray content;
    // Only the permission bits of the entry's mode, so an executable stored with mode 0755 reads
    // as 0755.
    int permissions = 0;
};

// The regular files of a ZIP file with their bytes and permissions, read as the launcher reads
// them (from the file); nothing is written to disk.
QMap<QString, Entry> fileEntries(const QString& zipPath) {
    QMap<QString, Entry> entries;
    std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                         archive_read_free);
    archive_read_support_format_zip(reader.get());
    const QByteArray path = QFile::encodeName(zipPath);
    // An archive that cannot be opened gives an empty map, which then fails the callers' contains
    // and key checks.
    if (archive_read_open_filename(reader.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
        return entries;
    struct archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        // Directories, symbolic links, devices and any other non-regular entry are left out.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        Entry read;
        read.permissions = int(archive_entry_perm(entry));
        char buffer[64 * 1024];
        la_ssize_t count = 0;
        // archive_read_data gives 0 at the end of the entry and a negative code on error; both end
        // the loop, so a read error leaves content shorter than stored, which the byte comparisons
        // in the tests then catch.
        while ((count = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0)
            read.content.append(buffer, qsizetype(count));
        // Two entries with the same name keep the one read last.
        entries.insert(QString::fromUtf8(archive_entry_pathname_utf8(entry)), read);
    }
    return entries;
}

// Parses the fixed HTTP date form "Sun, 06 Nov 1994 08:49:37 GMT". The C locale makes the English
// day and month names match whatever the system locale is, and setting UTC reads the wall-clock
// time as GMT. Text in another form gives an invalid date, which callers test with isValid.
QDateTime httpDate(const QByteArray& text) {
    QDateTime date =
        QLocale::c().toDateTime(QString::fromLatin1(text), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s);
    date.setTimeZone(QTimeZone::utc());
    return date;
}

// Copies length bytes from offset of a generated archive into a zero-filled buffer; the archive is
// never built whole, so reading a few bytes of a multi-gigabyte one is cheap.
QByteArray zipBytes(const GeneratedZip& zip, quint64 offset, quint64 length) {
    QByteArray bytes(qsizetype(length), '\0');
    zip.read(offset, bytes.data(), length);
    return bytes;
}
} // namespace

// Each test function gets a fresh server from init and loses it in cleanup, so scenarios, version
// bumps and installer or Windows program changes never carry from one test or data row to the
// next.
class DevServerPackageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DevServer> server_;

    // The game's entry in the catalogue as the facility account sees it.
    ordered_json catalogueEntry(int gameId) {
        // The catalogue is read as the seed's facility user with a freshly issued token, and the
        // game is found by a linear scan over the search results.
        HttpExchange http(server_->baseUrl());
        http.setToken(server_->issueToken(server_->seed().facilityUser.id));
        for (const ordered_json& game : http.get(u"/v1/games/search"_s).json()) {
            if (game.at("id").get<int>() == gameId)
                return game;
        }
        // A null JSON value for an unknown id; callers go straight on to at(), which throws on it.
        return nullptr;
    }

    // Turns an absolute URL the server handed out back into the path HttpExchange expects, by
    // dropping as many leading characters as the base URL has; it assumes the URL starts with that
    // base.
    QString target(const QString& url) const { return url.mid(server_->baseUrl().size()); }

    // Sets the scenario through the server's admin endpoint over HTTP, taking the scenario as raw
    // JSON; only the keys given change.
    void setScenario(const QByteArray& json) {
        HttpExchange admin(server_->baseUrl());
        QCOMPARE(admin.send("POST", u"/__admin/scenario"_s, json).status, 200);
    }

    // The path of the game's latest package as the catalogue announces it, so after
    // bumpGameVersion it names the new version's package.
    QString binaryTarget(int gameId) {
        return target(QString::fromStdString(
            catalogueEntry(gameId).at("latest_binary").at("binary_url").get<std::string>()));
    }

    // Id of the first seed game, in seed order, that matches the predicate, or 0 when none does;
    // the data functions check every id they pick against 0 before adding rows.
    static int firstGame(const SeedData& seed,
                         const std::function<bool(const SeedData::Game&)>& is) {
        for (const SeedData::Game& game : seed.games) {
            if (is(game))
                return game.id;
        }
        return 0;
    }

private slots:
    // Runs before each test function, and once for every data row of a data-driven one.
    void init() {
        server_ = std::make_unique<DevServer>();
        server_->start();
    }
    void cleanup() { server_.reset(); }

    void packageHoldsARunnableProgram_data() {
        QTest::addColumn<int>("gameId");
        QTest::addColumn<QString>("query");
        // Rows are picked from the built-in seed by their properties, not by fixed ids, so they
        // follow whatever games the seed holds.
        const SeedData seed = SeedData::builtIn();
        const int withCrashHandler =
            firstGame(seed, [](const auto& game) { return game.crashHandler; });
        const int failing = firstGame(seed, [](const auto& game) { return game.exitCode != 0; });
        const int oddName = firstGame(seed, [](const auto& game) {
            return game.name.contains(u'&') || game.name.contains(u' ');
        });
        QVERIFY(withCrashHandler && failing && oddName);
        QTest::newRow("with crash handler") << withCrashHandler << QString();
        QTest::newRow("non-zero exit code") << failing << QString();
        QTest::newRow("name with spaces") << oddName << QString();
        // The failing game again, asked with a size query so its package goes out streamed instead
        // of built.
        QTest::newRow("streamed large package") << failing << u"?size=70000"_s;
    }

    void packageHoldsARunnableProgram() {
        QFETCH(int, gameId);
        QFETCH(QString, query);
        // The seed game is looked up on the running server; the pointer is taken as non-null
        // because the id came from the same built-in seed.
        const SeedData::Game& game = *server_->seed().game(gameId);
        HttpExchange http(server_->baseUrl());
        const auto package = http.get(binaryTarget(gameId) + query);
        QCOMPARE(package.status, 200);
        QCOMPARE(package.header("Content-Type"), QByteArray("application/zip"));
        // The announced length must equal the bytes received, so a short or padded body fails here
        // rather than during unpacking.
        QCOMPARE(package.header("Content-Length").toLongLong(), package.body.size());

        QTemporaryDir dir;
        // The archive and the folder are both named after the game id, inside a temporary folder
        // removed when dir goes out of scope.
        const QString zipPath = dir.filePath(u"%1-game.zip"_s.arg(gameId));
        const QString folder = dir.filePath(u"%1-game"_s.arg(gameId));
        QVERIFY(writeFile(zipPath, package.body));
        const Unpacked unpacked = unpack(zipPath, folder);
        QVERIFY2(unpacked.ok, qPrintable(unpacked.error));
        QVERIFY(unpacked.entries.contains(game.executableName()));
        // The crash handler's program is present exactly when the seed gives the game one.
        QCOMPARE(unpacked.entries.contains(u"UnityCrashHandler64.exe"_s), game.crashHandler);

        const QString program = folder + u'/' + game.executableName();
        // The owner's execute bit must come through from the archive's stored mode, kept by
        // unpack, or the start below could not run the program.
        QVERIFY(QFileInfo(program).permissions().testFlag(QFileDevice::ExeOwner));
        QProcess process;
        // The empty "path=" and the token argument are passed to the packaged program, which
        // writes the arguments it gets one per line to arguments.txt beside itself.
        const QStringList arguments = {u"path="_s, u"tkn=token-of-the-player"_s};
        process.start(program, arguments);
        // Ten seconds to finish; on a timeout or start failure, the process's error text is shown.
        QVERIFY2(process.waitForFinished(10000), qPrintable(process.errorString()));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The exit code has to match the seed's, so the non-zero row checks that a failing game's
        // code reaches the caller unchanged.
        QCOMPARE(process.exitCode(), game.exitCode);
        QCOMPARE(lines(folder + u"/arguments.txt"_s), arguments);
    }

    void rangesAnswerPartsOfThePackage_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        // With a body of 1000 bytes, first -16 means byte 984 and last -1 means byte 999.
        QTest::addColumn<qint64>("first"); // negative: counted from the end
        QTest::addColumn<qint64>("last");
        // Every range case runs against the built package and against a streamed one of about
        // 200,000 bytes.
        for (const QString& query : {QString(), u"?size=200000"_s}) {
            const char* kind = query.isEmpty() ? "built" : "streamed";
            QTest::addRow("%s: middle", kind)
                << query << QByteArray("bytes=10-19") << 206 << qint64(10) << qint64(19);
            QTest::addRow("%s: to the end", kind)
                << query << QByteArray("bytes=100-") << 206 << qint64(100) << qint64(-1);
            QTest::addRow("%s: suffix", kind)
                << query << QByteArray("bytes=-16") << 206 << qint64(-16) << qint64(-1);
            // An end past the body is cut to the last byte, so "bytes=0-999999999" answers the
            // whole body as a 206.
            QTest::addRow("%s: past the end is cut", kind)
                << query << QByteArray("bytes=0-999999999") << 206 << qint64(0) << qint64(-1);
            // A start past the end cannot be served and gets 416; the zero bounds are never used,
            // as that case returns early.
            QTest::addRow("%s: beyond the end", kind)
                << query << QByteArray("bytes=999999999-") << 416 << qint64(0) << qint64(0);
            // A request with two ranges gets the whole body with 200 instead of a multipart
            // answer.
            QTest::addRow("%s: several are ignored", kind)
                << query << QByteArray("bytes=0-1,4-5") << 200 << qint64(0) << qint64(-1);
        }
    }

    void rangesAnswerPartsOfThePackage() {
        QFETCH(QString, query);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        HttpExchange http(server_->baseUrl());
        // Game 1's package, the built or the streamed one depending on the row's query.
        const QString path = binaryTarget(1) + query;
        // The body fetched without Range is the reference the parts are cut from.
        const QByteArray whole = http.get(path).body;
        // More than 100 bytes, so "bytes=100-" starts inside the body.
        QVERIFY(whole.size() > 100);
        const qint64 size = whole.size();
        const auto part = http.get(path, {{"Range", range}});
        QCOMPARE(part.status, status);
        if (status == 416) {
            QCOMPARE(part.header("Content-Range"), "bytes */" + QByteArray::number(size));
            return;
        }
        // For a 5000-byte body and "bytes=-16", from is 4984 and to is 4999, so the expected part
        // is the last 16 bytes; the 200 row's 0 and -1 give the whole body.
        const qint64 from = first < 0 ? size + first : first;
        const qint64 to = last < 0 ? size + last : last;
        QCOMPARE(part.body, whole.mid(from, to - from + 1));
        // For "bytes=10-19" on a 5000-byte body the header must read "bytes 10-19/5000".
        if (status == 206)
            QCOMPARE(part.header("Content-Range"),
                     QByteArray("bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) +
                                '/' + QByteArray::number(size)));
        else
            QVERIFY(!part.hasHeader("Content-Range"));
    }

    void largePackagesAreStreamedValidZips() {
        // A seed game whose seeded package size is above zero is one whose package is served
        // large.
        const int gameId =
            firstGame(server_->seed(), [](const auto& game) { return game.packageSize > 0; });
        QVERIFY(gameId > 0);
        // The size asked for the payload, checked below against the unpacked payload file byte for
        // byte.
        const qint64 payloadSize = 3'000'001;
        HttpExchange http(server_->baseUrl());
        const QString path = binaryTarget(gameId);
        // HEAD without a size query shows the announced length already exceeds the seed's
        // packageSize, the program and headers coming on top of the payload.
        const auto seeded = http.send("HEAD", path, {});
        QCOMPARE(seeded.status, 200);
        QVERIFY(seeded.header("Content-Length").toLongLong() >
                server_->seed().game(gameId)->packageSize);

        // The size query overrides the seed's size for this download.
        const auto package = http.get(path + u"?size=%1"_s.arg(payloadSize));
        QCOMPARE(package.status, 200);
        QCOMPARE(package.header("Content-Length").toLongLong(), package.body.size());
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"big.zip"_s), package.body));
        const Unpacked unpacked = unpack(dir.filePath(u"big.zip"_s), dir.filePath(u"out"_s));
        QVERIFY2(unpacked.ok, qPrintable(unpacked.error));
        // The payload lies in the game's data folder, named after the game.
        const QString payload = server_->seed().game(gameId)->name + u"_Data/payload.bin"_s;
        QVERIFY(unpacked.entries.contains(payload));
        QCOMPARE(QFileInfo(dir.filePath(u"out/"_s + payload)).size(), payloadSize);
        // The program still unpacks as executable next to the large payload.
        QVERIFY(QFileInfo(dir.filePath(u"out/"_s + server_->seed().game(gameId)->executableName()))
                    .isExecutable());
    }

    void packageLayoutsPlaceTheProgram_data() {
        QTest::addColumn<int>("gameId");
        QTest::addColumn<int>("generatedGames");
        // Entries without a slash that end in ".exe"; the list is compared unordered.
        QTest::addColumn<QStringList>("topLevelPrograms"); // the ".exe" entries at the top level
        QTest::addColumn<QString>("program");              // the game's program, if it has one
        using Layout = SeedData::Game::Layout;
        const SeedData seed = SeedData::builtIn();
        const int standard = firstGame(seed, [](const auto& game) {
            return game.crashHandler && game.layout == Layout::Standard;
        });
        const int crashHandlerOnly = firstGame(
            seed, [](const auto& game) { return game.layout == Layout::CrashHandlerOnly; });
        const int inFolder = firstGame(
            seed, [](const auto& game) { return game.layout == Layout::ProgramInFolder; });
        QVERIFY(standard && crashHandlerOnly && inFolder);
        const QString crashHandler = u"UnityCrashHandler64.exe"_s;
        const QString program = seed.game(standard)->executableName();
        QTest::newRow("program and crash handler")
            << standard << 0 << QStringList{program, crashHandler} << program;
        // A layout without a program has an empty program, so the test stops after comparing the
        // top-level programs.
        QTest::newRow("crash handler only")
            << crashHandlerOnly << 0 << QStringList{crashHandler} << QString();
        // The program lies under "bin/", so no ".exe" is at the top level.
        QTest::newRow("program in a folder")
            << inFolder << 0 << QStringList{} << u"bin/"_s + seed.game(inFolder)->executableName();
        // Only this row asks for ten generated games, and expects a game with id 1001 among them
        // whose program is "Game 1001.exe"; the others ask for none.
        QTest::newRow("generated game")
            << 1001 << 10 << QStringList{u"Game 1001.exe"_s} << u"Game 1001.exe"_s;
    }

    void packageLayoutsPlaceTheProgram() {
        QFETCH(int, gameId);
        QFETCH(int, generatedGames);
        QFETCH(QStringList, topLevelPrograms);
        QFETCH(QString, program);
        // The scenario is set on the server object directly, so fields not set keep DevScenario's
        // defaults.
        DevScenario scenario;
        scenario.generatedGames = generatedGames;
        // The catalogue read by binaryTarget must see the scenario, so it is set before the
        // package path is looked up.
        server_->setScenario(scenario);
        HttpExchange http(server_->baseUrl());
        const auto package = http.get(binaryTarget(gameId));
        QCOMPARE(package.status, 200);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"game.zip"_s), package.body));
        const QString folder = dir.filePath(u"game"_s);
        const Unpacked unpacked = unpack(dir.filePath(u"game.zip"_s), folder);
        QVERIFY2(unpacked.ok, qPrintable(unpacked.error));
        QStringList programs;
        for (const QString& entry : unpacked.entries) {
            if (!entry.contains(u'/') && entry.endsWith(u".exe"_s))
                programs.append(entry);
        }
        // Both lists are sorted, so the order of entries in the archive does not matter.
        programs.sort();
        topLevelPrograms.sort();
        QCOMPARE(programs, topLevelPrograms);
        if (program.isEmpty())
            return;
        // Wherever it lies, the program runs and writes beside itself.
        QProcess process;
        // Only the token argument is passed this time.
        process.start(folder + u'/' + program, {u"tkn=abc"_s});
        QVERIFY2(process.waitForFinished(10000), qPrintable(process.errorString()));
        QCOMPARE(process.exitCode(), 0);
        // arguments.txt is looked for in the program's own folder: for "bin/Game.exe" it is
        // "game/bin/arguments.txt".
        QCOMPARE(lines(QFileInfo(folder + u'/' + program).dir().filePath(u"arguments.txt"_s)),
                 QStringList{u"tkn=abc"_s});
    }

    void cutAndMislabelledDownloads_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        // Positive when the header announces more bytes than the body has: 100 means 100 more.
        QTest::addColumn<qint64>("lengthChange"); // announced length minus the body's
        QTest::addColumn<qint64>("cutAfter");     // negative: the whole body goes out
        QTest::addColumn<bool>("repeats");        // the next answer is the same, not a whole one
        // The cut stays in force after the first download, so the next answer is cut in the same
        // place.
        QTest::newRow("cut after 1000 bytes") << QByteArray(R"({"drop_download":{"after":1000}})")
                                              << QByteArray() << 200 << 0LL << 1000LL << true;
        // A cut marked once is used up by the first download, and the next answer is whole.
        QTest::newRow("cut once") << QByteArray(R"({"drop_download":{"after":1000,"once":true}})")
                                  << QByteArray() << 200 << 0LL << 1000LL << false;
        // A cut after 0 bytes sends the status line and headers and then closes.
        QTest::newRow("cut before the body") << QByteArray(R"({"drop_download":{"after":0}})")
                                             << QByteArray() << 200 << 0LL << 0LL << true;
        // The 500 bytes are counted from the start of the range's body, byte 1000 of the package,
        // not from the start of the package.
        QTest::newRow("cut counts a range's bytes")
            << QByteArray(R"({"drop_download":{"after":500}})") << QByteArray("bytes=1000-") << 206
            << 0LL << 500LL << true;
        // A cut past the end of the body never happens, so the whole body goes out, which -1 says.
        QTest::newRow("cut beyond the end")
            << QByteArray(R"({"drop_download":{"after":100000000}})") << QByteArray() << 200 << 0LL
            << -1LL << true;
        QTest::newRow("length too long") << QByteArray(R"({"wrong_length":100})") << QByteArray()
                                         << 200 << 100LL << -1LL << true;
        QTest::newRow("length too short") << QByteArray(R"({"wrong_length":-100})") << QByteArray()
                                          << 200 << -100LL << -1LL << true;
        // A range of 100 bytes announced as 107.
        QTest::newRow("range's length too long")
            << QByteArray(R"({"wrong_length":7})") << QByteArray("bytes=0-99") << 206 << 7LL << -1LL
            << true;
        // Without a length the body goes chunked, and the cut comes before the last chunk.
        QTest::newRow("cut without a length")
            << QByteArray(R"({"no_content_length":true,"drop_download":{"after":1000}})")
            << QByteArray() << 200 << 0LL << 1000LL << true;
    }

    // What goes over the wire, then what the launcher's HTTP client makes of the next answer.
    void cutAndMislabelledDownloads() {
        QFETCH(QByteArray, scenario);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, lengthChange);
        QFETCH(qint64, cutAfter);
        QFETCH(bool, repeats);
        HttpExchange http(server_->baseUrl());
        // A streamed package of about 200,000 bytes, so every cut in the rows falls inside it.
        const QString path = binaryTarget(1) + u"?size=200000"_s;
        // The reference body is fetched before the scenario is set, so it is whole and rightly
        // labelled.
        const QByteArray whole = http.get(path).body;
        QVERIFY(whole.size() > 200'000);
        setScenario(scenario);
        // Whether the answer is chunked is read from the scenario text itself.
        const bool chunked = scenario.contains("no_content_length");
        QByteArray body = whole;
        Headers extra;
        if (!range.isEmpty()) {
            extra.append({"Range", range});
            // Only the "bytes=a-b" and "bytes=a-" forms of the rows are parsed: "bytes=1000-"
            // gives {"1000", ""}, and the open end becomes the last byte of the body.
            const QList<QByteArray> bounds = range.mid(6).split('-');
            const qint64 first = bounds[0].toLongLong();
            const qint64 last = bounds[1].isEmpty() ? whole.size() - 1 : bounds[1].toLongLong();
            body = whole.mid(first, last - first + 1);
        }
        // What the cut leaves: with a range starting at byte 1000 and a cut after 500, the first
        // 500 bytes of the range's body.
        const QByteArray sent = cutAfter < 0 ? body : body.left(cutAfter);

        // RawHttp reads the socket itself, so it sees every byte that goes out even past a
        // too-short length, whether the last chunk came and whether the connection was closed.
        const RawHttp::Answer raw = RawHttp::get(server_->port(), path, extra);
        // Every row expects the server to close the connection after the answer.
        QVERIFY(raw.closed);
        QCOMPARE(raw.status, status);
        if (chunked) {
            QVERIFY(!raw.hasHeader("Content-Length"));
            // The last chunk is seen only when the body was not cut.
            QCOMPARE(raw.lastChunkSeen, cutAfter < 0);
        } else {
            // For the range's row: a body of 100 bytes plus 7 announces 107.
            QCOMPARE(raw.header("Content-Length").toLongLong(), body.size() + lengthChange);
        }
        // The whole body goes out unless cut, also past a length that is too short.
        QCOMPARE(raw.body, sent);

        // The launcher's HTTP client gets what went out, up to the announced length. It does not
        // always call a short body an error: only the count against the length tells.
        const auto next = http.get(path, extra);
        QCOMPARE(next.status, status);
        // A repeating scenario answers again as it did over the raw socket; a once cut is gone and
        // the whole body comes. The announced length carries the change only while the scenario is
        // still in force.
        const QByteArray delivered = repeats ? sent : body;
        const qint64 announced = body.size() + (repeats ? lengthChange : 0);
        // Without a length the client keeps whatever came; with one, it keeps at most the
        // announced bytes: "length too short" delivers the body less its last 100 bytes.
        QCOMPARE(next.body, chunked ? delivered : delivered.left(announced));
        // Cut bodies and lengths announced too long leave the client with fewer bytes than it
        // expected: the full body when chunked, else the announced count. Every other row must end
        // without a network error, including a length too short.
        if (repeats && (cutAfter >= 0 || lengthChange > 0))
            QVERIFY(next.body.size() < (chunked ? body.size() : announced));
        else
            QCOMPARE(next.error, QNetworkReply::NoError);
        // A repeating cut is still set afterwards; a once cut is cleared by its use, and rows
        // without a cut never had one.
        QCOMPARE(server_->scenario().dropDownload.has_value(),
                 scenario.contains("drop_download") && repeats);
    }

    void rangesFollowTheirValidators_data() {
        QTest::addColumn<bool>("ignoreRanges");
        // "W/ETAG" becomes the package's own ETag with the weak prefix.
        QTest::addColumn<QByteArray>("ifRange"); // ETAG and DATE stand for the package's own
        QTest::addColumn<int>("status");
        QTest::newRow("range") << false << QByteArray() << 206;
        QTest::newRow("If-Range: its ETag") << false << QByteArray("ETAG") << 206;
        QTest::newRow("If-Range: its date") << false << QByteArray("DATE") << 206;
        // Another package's ETag does not match, so the range is dropped and the whole body comes
        // with 200.
        QTest::newRow("If-Range: another ETag") << false << QByteArray(R"("1-0.0.1")") << 200;
        // If-Range needs a strong match, so the weak form of the package's own ETag is refused.
        QTest::newRow("If-Range: its ETag, weak") << false << QByteArray("W/ETAG") << 200;
        // A date other than the package's Last-Modified does not match either.
        QTest::newRow("If-Range: another date")
            << false << QByteArray("Tue, 02 Jan 2024 00:00:00 GMT") << 200;
        // A server ignoring ranges answers 200 in full, even when If-Range matches.
        QTest::newRow("ranges ignored") << true << QByteArray() << 200;
        QTest::newRow("ranges ignored, If-Range matching") << true << QByteArray("ETAG") << 200;
    }

    void rangesFollowTheirValidators() {
        QFETCH(bool, ignoreRanges);
        QFETCH(QByteArray, ifRange);
        QFETCH(int, status);
        HttpExchange http(server_->baseUrl());
        const QString path = binaryTarget(1);
        const auto plain = http.get(path);
        const QByteArray etag = plain.header("ETag");
        const QByteArray date = plain.header("Last-Modified");
        // A strong ETag: quoted, with at least one character inside, and without the weak prefix.
        QVERIFY2(etag.size() > 2 && etag.startsWith('"') && etag.endsWith('"'), etag.constData());
        QVERIFY2(httpDate(date).isValid(), date.constData());
        DevScenario scenario;
        scenario.ignoreRanges = ignoreRanges;
        // Set after the plain download, so the validators come from a normal answer.
        server_->setScenario(scenario);

        Headers extra{{"Range", "bytes=10-19"}};
        if (!ifRange.isEmpty())
            extra.append(
                {"If-Range", QByteArray(ifRange).replace("ETAG", etag).replace("DATE", date)});
        const auto answer = http.get(path, extra);
        QCOMPARE(answer.status, status);
        // A 206 holds bytes 10 to 19 of the package; a 200 holds all of it.
        QCOMPARE(answer.body, status == 206 ? plain.body.mid(10, 10) : plain.body);
        // Accept-Ranges is advertised only while ranges are honoured.
        QCOMPARE(answer.hasHeader("Accept-Ranges"), !ignoreRanges);
        // The validators stay the same whether the answer is a part or the whole.
        QCOMPARE(answer.header("ETag"), etag);
        QCOMPARE(answer.header("Last-Modified"), date);
    }

    // A shared cache keeps packages and releases and asks again with their validators.
    void downloadsAreCacheable_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value"); // ETAG and DATE stand for the download's own
        QTest::addColumn<int>("status");
        struct Case {
            const char* name;
            const char* header;
            const char* value;
            int status;
        };
        const Case cases[] = {
            {"If-None-Match: its ETag", "If-None-Match", "ETAG", 304},
            {"If-None-Match: a list holding it, weak", "If-None-Match", R"("x", W/ETAG)", 304},
            {"If-None-Match: *", "If-None-Match", "*", 304},
            {"If-None-Match: another ETag", "If-None-Match", R"("1-0.0.0-x")", 200},
            {"If-Modified-Since: its date", "If-Modified-Since", "DATE", 304},
            {"If-Modified-Since: later", "If-Modified-Since", "Fri, 01 Jan 2100 00:00:00 GMT", 304},
            {"If-Modified-Since: earlier", "If-Modified-Since", "Mon, 01 Jan 2001 00:00:00 GMT",
             200},
            {"If-Modified-Since: not a date", "If-Modified-Since", "yesterday", 200},
        };
        // Every case runs against a package and against a release.
        for (const char* kind : {"package", "release"}) {
            for (const Case& c : cases)
                QTest::addRow("%s: %s", kind, c.name)
                    << QString::fromLatin1(kind) << QByteArray(c.header) << QByteArray(c.value)
                    << c.status;
        }
    }

    void downloadsAreCacheable() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QFETCH(int, status);
        HttpExchange http(server_->baseUrl());
        // Releases are asked for by a fixed path, not through the catalogue.
        const QString path =
            kind == u"package" ? binaryTarget(1) : u"/releases/4/TovalinBase-3.2.0.zip"_s;
        const auto plain = http.get(path);
        QCOMPARE(plain.status, 200);
        const QByteArray etag = plain.header("ETag");
        const QByteArray date = plain.header("Last-Modified");
        QVERIFY2(etag.size() > 2 && etag.startsWith('"'), etag.constData());
        QVERIFY2(httpDate(date).isValid(), date.constData());
        const QByteArray cacheControl = plain.header("Cache-Control");
        QVERIFY2(cacheControl.startsWith("public, max-age="), cacheControl.constData());
        // mid(16) skips the 16 characters of "public, max-age=", and the age must be at least an
        // hour.
        QVERIFY(cacheControl.mid(16).toInt() >= 3600);
        // Neither a cookie nor Vary, so a shared cache can keep one copy for every client.
        QVERIFY(!plain.hasHeader("Set-Cookie"));
        QVERIFY(!plain.hasHeader("Vary"));

        // A cut waiting for the next package answer is not used up by a 304.
        setScenario(R"({"drop_download":{"after":10,"once":true}})");
        // The placeholders in the conditional header are replaced the same way as in the If-Range
        // test.
        const auto answer = http.get(
            path, {{header, QByteArray(value).replace("ETAG", etag).replace("DATE", date)}});
        QCOMPARE(answer.status, status);
        // A 304 has no body. A package answered 200 is cut after 10 bytes by the waiting drop; a
        // release is not, and comes whole.
        QCOMPARE(answer.body, status == 304
                                  ? QByteArray()
                                  : plain.body.left(kind == u"package" ? 10 : plain.body.size()));
        QCOMPARE(answer.header("ETag"), etag);
        QCOMPARE(answer.header("Cache-Control"), cacheControl);
        // A cache ages its copy from the date, and keeps the length it has: a 304 announcing 0
        // bytes made Squid serve its copy empty.
        QVERIFY(httpDate(answer.header("Date")).isValid());
        if (status == 304)
            QCOMPARE(answer.header("Content-Length").toLongLong(), plain.body.size());
        // The once cut survives when the package got a 304, and for a release always, since
        // release downloads never use it; a package answered in full uses it up.
        const bool cutWaits = kind == u"package" && status == 304;
        QCOMPARE(server_->scenario().dropDownload.has_value(), cutWaits || kind == u"release");
        setScenario(R"({"drop_download":null})");
    }

    // A strong ETag is shared by the same bytes only.
    void etagsNameTheRepresentation() {
        HttpExchange http(server_->baseUrl());
        // HEAD is enough here: only the validators are compared.
        auto head = [&http](const QString& path) { return http.send("HEAD", path, {}); };
        const QString path = binaryTarget(3);
        const QByteArray etag = head(path).header("ETag");
        QVERIFY(!etag.isEmpty());
        // Asking twice gives the same ETag: it does not change between requests.
        QCOMPARE(head(path).header("ETag"), etag);
        // Another game's package has another ETag.
        QVERIFY(head(binaryTarget(4)).header("ETag") != etag);
        // A size query changes the bytes, and so the ETag.
        QVERIFY(head(path + u"?size=1000"_s).header("ETag") != etag);
        // Each failing package has bytes of its own, and an ETag to match.
        for (const char* failure : {"broken-zip", "zip-slip"}) {
            setScenario(QByteArray(R"({"failing_package":")") + failure + "\"}");
            QVERIFY2(head(path).header("ETag") != etag, failure);
        }
        // Cleared so the next requests get the normal package again.
        setScenario(R"({"failing_package":null})");

        // The catalogue now names the new version's package, while the old path stays served.
        server_->bumpGameVersion(3);
        const auto newer = head(binaryTarget(3));
        QVERIFY(newer.header("ETag") != etag);
        QVERIFY(httpDate(newer.header("Last-Modified")) >
                httpDate(head(path).header("Last-Modified")));
        // The old version's package keeps its ETag after the bump.
        QCOMPARE(head(path).header("ETag"), etag);
    }

    // A Windows launcher gets a Windows program in every kind of package; without it, the
    // scripts come back unchanged.
    void windowsGameStandsInForTheScript_data() {
        QTest::addColumn<int>("gameId");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("scenario");
        using Layout = SeedData::Game::Layout;
        const SeedData seed = SeedData::builtIn();
        const int failing = firstGame(seed, [](const auto& game) { return game.exitCode != 0; });
        const int withCrashHandler =
            firstGame(seed, [](const auto& game) { return game.crashHandler; });
        const int inFolder = firstGame(
            seed, [](const auto& game) { return game.layout == Layout::ProgramInFolder; });
        QVERIFY(failing && withCrashHandler && inFolder);
        // The normal rows clear the package failure explicitly; the zip-slip row sets it, to see
        // the program replaced in that package too.
        const QByteArray plain = R"({"failing_package":null})";
        QTest::newRow("built") << failing << QString() << plain;
        QTest::newRow("with crash handler") << withCrashHandler << QString() << plain;
        QTest::newRow("program in a folder") << inFolder << QString() << plain;
        QTest::newRow("streamed") << failing << u"?size=70000"_s << plain;
        QTest::newRow("zip slip") << failing << QString()
                                  << QByteArray(R"({"failing_package":"zip-slip"})");
    }

    void windowsGameStandsInForTheScript() {
        QFETCH(int, gameId);
        QFETCH(QString, query);
        QFETCH(QByteArray, scenario);
        const SeedData::Game& game = *server_->seed().game(gameId);
        // For a program in a folder, "bin/Game.exe" gives "bin/exit_code.txt"; for a top-level
        // program lastIndexOf returns -1, left(0) is empty and the file is "exit_code.txt".
        const QString program = game.programPath();
        const QString exitCodeFile =
            program.left(program.lastIndexOf(u'/') + 1) + u"exit_code.txt"_s;
        setScenario(scenario);
        HttpExchange http(server_->baseUrl());
        const QString path = binaryTarget(gameId) + query;
        // The script's package, fetched before any Windows program is set, is the baseline for
        // bytes and ETag.
        const auto scripted = http.get(path);
        QCOMPARE(scripted.status, 200);

        QByteArray windowsGame = "MZ";
        for (int i = 0; i < 4096; ++i)
            windowsGame.append(char(QRandomGenerator::global()->bounded(256)));
        server_->setWindowsGame(windowsGame);
        const auto windows = http.get(path);
        QCOMPARE(windows.status, 200);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"game.zip"_s), windows.body));
        const QMap<QString, Entry> entries = fileEntries(dir.filePath(u"game.zip"_s));
        QVERIFY2(entries.contains(program), qPrintable(entries.keys().join(u", "_s)));
        // The program's entry holds exactly the given bytes and is stored executable.
        QCOMPARE(entries[program].content, windowsGame);
        QCOMPARE(entries[program].permissions, 0755);
        QVERIFY(entries.contains(exitCodeFile));
        // The exit code file holds the seed's exit code; trimming removes a trailing newline.
        QCOMPARE(entries[exitCodeFile].content.trimmed(), QByteArray::number(game.exitCode));
        QCOMPARE(entries.contains(u"UnityCrashHandler64.exe"_s), game.crashHandler);
        QVERIFY(entries.contains(game.name + u"_Data/app.info"_s));

        // Other bytes, other ETags: the script's, this program's and another program's differ.
        const QByteArray scriptTag = scripted.header("ETag");
        const QByteArray windowsTag = windows.header("ETag");
        QVERIFY(!windowsTag.isEmpty());
        QVERIFY2(windowsTag != scriptTag, windowsTag.constData());
        // HEAD announces the same ETag as the GET just done.
        QCOMPARE(http.send("HEAD", path, {}).header("ETag"), windowsTag);
        // One byte more in the program gives another ETag.
        server_->setWindowsGame(windowsGame + "!");
        QVERIFY(http.send("HEAD", path, {}).header("ETag") != windowsTag);

        // An empty program clears it, and the script's package comes back unchanged in bytes and
        // ETag.
        server_->setWindowsGame({});
        const auto again = http.get(path);
        QCOMPARE(again.header("ETag"), scriptTag);
        QCOMPARE(again.body, scripted.body);
    }

    void zipSlipPackageHoldsHostileEntries() {
        // The expected list names a crash handler, so game 1 must have one.
        const SeedData::Game& game = *server_->seed().game(1);
        QVERIFY(game.crashHandler);
        setScenario(R"({"failing_package":"zip-slip"})");
        HttpExchange http(server_->baseUrl());
        const auto package = http.get(binaryTarget(1));
        QCOMPARE(package.status, 200);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"slip.zip"_s), package.body));
        const QString info = game.name + u"_Data/app.info"_s;
        const QStringList expected = {
            game.executableName() + u" file"_s,
            u"UnityCrashHandler64.exe file"_s,
            info + u" file"_s,
            u"../escape.txt file"_s,
            u"sub/../../escape2.txt file"_s,
            u"/tmp/tovalin-escape.txt file"_s,
            // libarchive reads a backslash as a separator.
            u"C:/escape.txt file"_s,
            u"../escape3.txt file"_s,
            u"link -> ../../outside"_s,
            u"inside-link -> "_s + info,
            // ZIP has no hard links: the writer leaves an empty file.
            u"hardlink.txt file"_s,
            u"device device"_s,
            u"./ok.txt file"_s,
            u"a//b.txt file"_s,
        };
        // The comparison is in archive order, so entries must also come in the listed order.
        QCOMPARE(entryList(dir.filePath(u"slip.zip"_s)), expected);
        // The names go out with their backslashes.
        QVERIFY(package.body.contains("C:\\escape.txt"));
        QVERIFY(package.body.contains("..\\escape3.txt"));
    }

    void generatedZipUsesZip64WhereSizesNeedIt() {
        // One program, a script that exits with 0, stored with mode 0755.
        const QList<PackageBuilder::File> files = {
            {u"Game.exe"_s, PackageBuilder::programScript(u"Game"_s, 0), 0755}};
        // Forced zip64 on a small archive: the layout a reader must accept.
        const GeneratedZip small(files, u"Game_Data/payload.bin"_s, 100'000, true);
        // The small archive is made whole in memory and unpacked like a downloaded package.
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"small.zip"_s), zipBytes(small, 0, small.size())));
        const Unpacked unpacked = unpack(dir.filePath(u"small.zip"_s), dir.filePath(u"out"_s));
        QVERIFY2(unpacked.ok, qPrintable(unpacked.error));
        // The payload unpacks at exactly the 100,000 bytes asked for.
        QCOMPARE(QFileInfo(dir.filePath(u"out/Game_Data/payload.bin"_s)).size(), 100'000);
        QVERIFY(QFileInfo(dir.filePath(u"out/Game.exe"_s)).isExecutable());

        // Five gigabytes are described, not held: the end records carry the 64-bit offsets.
        const quint64 payloadSize = 5ull << 30;
        const GeneratedZip large(files, u"Game_Data/payload.bin"_s, payloadSize);
        // The archive is larger than its payload, the program and the records adding to it.
        QVERIFY(large.size() > payloadSize);
        // The last 98 bytes of the archive, read without building the rest of it.
        const QByteArray tail = zipBytes(large, large.size() - 98, 98);
        // Reads at 0, 56 and 76 split the 98 bytes into records of 56, 20 and 22 bytes, each
        // starting with its signature.
        QCOMPARE(qFromLittleEndian<quint32>(tail.constData()), 0x06064b50u);
        QCOMPARE(qFromLittleEndian<quint32>(tail.constData() + 56), 0x07064b50u);
        QCOMPARE(qFromLittleEndian<quint32>(tail.constData() + 76), 0x06054b50u);
        // The 64-bit value at byte 48 of the first record is the offset of the central directory.
        const quint64 directoryOffset = qFromLittleEndian<quint64>(tail.constData() + 48);
        // The directory starts past the payload's size, an offset only 64 bits can carry.
        QVERIFY(directoryOffset > payloadSize);
        // The offset must point at a directory entry's signature.
        QCOMPARE(qFromLittleEndian<quint32>(zipBytes(large, directoryOffset, 4).constData()),
                 0x02014b50u);
        // The payload's bytes are the same wherever they are read.
        const quint64 deep = payloadSize - 12345;
        // This assumes the payload is stored uncompressed and last, ending right where the
        // directory starts.
        const quint64 payloadStart = directoryOffset - payloadSize;
        // Four bytes 12,345 bytes before the payload's end, compared with what payloadByte gives
        // for those positions.
        const QByteArray piece = zipBytes(large, payloadStart + deep, 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(piece[i], GeneratedZip::payloadByte(deep + quint64(i)));
    }

    void downloadsWithoutLengthAreChunked() {
        HttpExchange http(server_->baseUrl());
        const QString path = binaryTarget(1);
        // The expected body is taken before the scenario, with a length.
        const QByteArray expected = http.get(path).body;
        DevScenario scenario;
        scenario.noContentLength = true;
        server_->setScenario(scenario);
        const auto chunked = http.get(path);
        QCOMPARE(chunked.status, 200);
        QVERIFY(!chunked.hasHeader("Content-Length"));
        // Without a length the body goes out chunked and must still arrive whole.
        QCOMPARE(chunked.header("Transfer-Encoding"), QByteArray("chunked"));
        QCOMPARE(chunked.body, expected);
        // A streamed package also goes without a length.
        const auto streamed = http.get(path + u"?size=300000"_s);
        QVERIFY(!streamed.hasHeader("Content-Length"));
        QVERIFY(streamed.body.size() > 300'000);
    }

    void slowDownloadsKeepTheirRate() {
        DevScenario scenario;
        // At 100,000 bytes a second, a body over 150,000 bytes takes about 1.5 seconds; 1300 ms
        // leaves some margin, and 10 s catches a download that stalls.
        scenario.slowDownloadBytesPerSecond = 100'000;
        server_->setScenario(scenario);
        HttpExchange http(server_->baseUrl());
        const auto package = http.get(binaryTarget(1) + u"?size=150000"_s);
        QCOMPARE(package.status, 200);
        QVERIFY(package.body.size() > 150'000);
        QVERIFY2(package.elapsedMs >= 1300 && package.elapsedMs < 10000,
                 qPrintable(QString::number(package.elapsedMs)));
    }

    void failingPackages() {
        HttpExchange http(server_->baseUrl());
        const QString path = binaryTarget(1);
        DevScenario scenario;
        scenario.failingPackage = DevScenario::PackageFailure::ServerError;
        server_->setScenario(scenario);
        const auto failed = http.get(path);
        QCOMPARE(failed.status, 500);
        // The server error comes with a JSON body whose message is checked.
        QCOMPARE(failed.json().at("message").get<std::string>(),
                 std::string("INTERNAL_SERVER_ERROR"));

        scenario.failingPackage = DevScenario::PackageFailure::BrokenZip;
        server_->setScenario(scenario);
        // A broken package still answers 200 with a matching length, built and streamed alike, and
        // fails only when unpacked.
        for (const QString& query : {QString(), u"?size=100000"_s}) {
            const auto broken = http.get(path + query);
            QCOMPARE(broken.status, 200);
            QCOMPARE(broken.header("Content-Length").toLongLong(), broken.body.size());
            QTemporaryDir dir;
            QVERIFY(writeFile(dir.filePath(u"broken.zip"_s), broken.body));
            QVERIFY(!unpack(dir.filePath(u"broken.zip"_s), dir.filePath(u"out"_s)).ok);
        }
        // Releases are not packages: they still download.
        QCOMPARE(http.get(u"/releases/4/TovalinBase-3.2.0.zip"_s).status, 200);
    }

    void releaseArchiveHoldsTheSetupProgram() {
        HttpExchange http(server_->baseUrl());
        http.setToken(server_->issueToken(server_->seed().facilityUser.id));
        // The newest release for a client at version 3.1.2, whose URL is then downloaded.
        const auto latest = http.get(u"/v1/platform-infos/latest?version=3.1.2"_s);
        QCOMPARE(latest.status, 200);
        const auto archive =
            http.get(target(QString::fromStdString(latest.json().at("url").get<std::string>())));
        QCOMPARE(archive.status, 200);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"binary.zip"_s), archive.body));
        const Unpacked unpacked =
            unpack(dir.filePath(u"binary.zip"_s), dir.filePath(u"tovalin-base"_s));
        QVERIFY2(unpacked.ok, qPrintable(unpacked.error));
        // The first entry that looks like an installer, either a set-up program or an MSI; here it
        // must be the set-up program.
        const auto setup =
            std::find_if(unpacked.entries.begin(), unpacked.entries.end(), [](const QString& name) {
                return name.endsWith(u"Setup.exe"_s) || name.endsWith(u".msi"_s);
            });
        QVERIFY(setup != unpacked.entries.end());
        QVERIFY(setup->endsWith(u"Setup.exe"_s));
        QProcess process;
        // The set-up program is run from the unpacked folder and must end with exit code 0.
        process.start(dir.filePath(u"tovalin-base/"_s + *setup), {});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
    }

    void releaseHoldsTheInstallerGiven_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("permissions");
        // An MSI is stored with mode 0644, a set-up program with 0755.
        QTest::newRow("msi") << u"TovalinBase-3.2.0.msi"_s << 0644;
        QTest::newRow("set-up program") << u"OtherSetup.exe"_s << 0755;
    }

    void releaseHoldsTheInstallerGiven() {
        QFETCH(QString, fileName);
        QFETCH(int, permissions);
        HttpExchange http(server_->baseUrl());
        http.setToken(server_->issueToken(server_->seed().facilityUser.id));
        const QString url =
            target(QString::fromStdString(http.get(u"/v1/platform-infos/latest?version=3.1.2"_s)
                                              .json()
                                              .at("url")
                                              .get<std::string>()));
        // A byte pattern repeated 1000 times; its content only has to come back unchanged.
        const QByteArray installer = QByteArray("\xd0\xcf\x11\xe0 an installer ").repeated(1000);
        server_->setReleaseInstaller(fileName, installer);
        QTemporaryDir dir;
        const auto archive = http.get(url);
        QCOMPARE(archive.status, 200);
        QVERIFY(writeFile(dir.filePath(u"with.zip"_s), archive.body));
        const QMap<QString, Entry> entries = fileEntries(dir.filePath(u"with.zip"_s));
        QStringList names = {fileName, u"README.txt"_s};
        names.sort();
        // QMap keys come sorted, so the sorted names must match: the installer and the README,
        // nothing else.
        QCOMPARE(entries.keys(), names);
        QCOMPARE(entries[fileName].content, installer);
        QCOMPARE(entries[fileName].permissions, permissions);

        // Empty name and content go back to the default release: the README and the default set-up
        // program.
        server_->setReleaseInstaller({}, {});
        QVERIFY(writeFile(dir.filePath(u"without.zip"_s), http.get(url).body));
        QCOMPARE(fileEntries(dir.filePath(u"without.zip"_s)).keys(),
                 QStringList({u"README.txt"_s, u"TovalinBaseSetup.exe"_s}));

        // Names with a parent reference, a folder, a backslash or ".." on their own are refused
        // with std::invalid_argument.
        for (const QString& name : {u"../x.msi"_s, u"sub/x.msi"_s, u"C:\\x.msi"_s, u".."_s})
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                     server_->setReleaseInstaller(name, installer));
    }

    void picturesArePngsOfTheirKind() {
        HttpExchange http(server_->baseUrl());
        http.setToken(server_->issueToken(server_->seed().facilityUser.id));
        QStringList urls;
        auto collect = [&urls](const ordered_json& object) {
            // Only keys present with a string value are taken; each object may carry any of them.
            for (const char* key : {"icon_url", "logo_url", "icon_url_a", "icon_url_b"}) {
                if (object.contains(key) && object[key].is_string())
                    urls.append(QString::fromStdString(object[key].get<std::string>()));
            }
        };
        for (const ordered_json& game : http.get(u"/v1/games/search"_s).json())
            collect(game);
        for (const char* list : {"/v1/sensors", "/v1/moves", "/v1/body-parts"}) {
            for (const ordered_json& item : http.get(QString::fromLatin1(list)).json())
                collect(item);
        }
        // Pictures shared by several objects are fetched once.
        urls.removeDuplicates();
        // More than two pictures per game, so the lists of sensors, moves and body parts add
        // pictures of their own.
        QVERIFY(urls.size() > server_->seed().games.size() * 2);
        for (const QString& url : urls) {
            const auto picture = http.get(target(url));
            QVERIFY2(picture.status == 200, qPrintable(url));
            QCOMPARE(picture.header("Content-Type"), QByteArray("image/png"));
            const QImage image = QImage::fromData(picture.body, "PNG");
            QVERIFY2(!image.isNull(), qPrintable(url));
            // The size follows the URL: "/icon.png" is 256 by 256, "/logo.png" 512 by 256, and
            // every other picture 128 by 128.
            const QSize expected = url.endsWith(u"/icon.png"_s)   ? QSize(256, 256)
                                   : url.endsWith(u"/logo.png"_s) ? QSize(512, 256)
                                                                  : QSize(128, 128);
            QCOMPARE(image.size(), expected);
        }
        // The two icons of a move differ; icons the seed does not have are not there.
        const SeedData& seed = server_->seed();
        int twoIcons = 0;
        for (const SeedData::Move& move : seed.moves) {
            // The first move in seed order that has both icons; later moves do not replace it.
            if (move.hasIconA && move.hasIconB && twoIcons == 0)
                twoIcons = move.id;
        }
        QVERIFY(twoIcons > 0);
        QVERIFY(http.get(u"/images/moves/%1/a.png"_s.arg(twoIcons)).body !=
                http.get(u"/images/moves/%1/b.png"_s.arg(twoIcons)).body);
        for (const SeedData::Sensor& sensor : seed.sensors) {
            // A sensor without an icon in the seed gets 404 for its picture.
            if (!sensor.hasIcon)
                QCOMPARE(http.get(u"/images/sensors/%1.png"_s.arg(sensor.id)).status, 404);
        }
        // An id with no game gets 404 as well.
        QCOMPARE(http.get(u"/images/games/999/icon.png"_s).status, 404);
    }

    void updatedGamesKeepTheirOldPackages() {
        HttpExchange http(server_->baseUrl());
        const QString oldPath = binaryTarget(3);
        const QString oldVersion = server_->gameVersion(3);
        // The bump returns the new version, which the new package path must contain.
        const QString newVersion = server_->bumpGameVersion(3);
        const QString newPath = binaryTarget(3);
        QVERIFY(oldPath != newPath);
        QVERIFY(newPath.contains(newVersion));

        QTemporaryDir dir;
        // Both versions download and unpack, each into its own folder, and each app.info names its
        // own version.
        for (const auto& [path, version] :
             {std::pair{oldPath, oldVersion}, std::pair{newPath, newVersion}}) {
            const auto package = http.get(path);
            QCOMPARE(package.status, 200);
            const QString zipPath = dir.filePath(version + u".zip"_s);
            QVERIFY(writeFile(zipPath, package.body));
            QVERIFY(unpack(zipPath, dir.filePath(version)).ok);
            const QString info =
                dir.filePath(version + u'/' + server_->seed().game(3)->name + u"_Data/app.info"_s);
            QVERIFY(lines(info).contains(u"version="_s + version));
        }
        // A version that was never served gets 404.
        QCOMPARE(http.get(u"/packages/3/9.9.9.zip"_s).status, 404);
    }
};

// Runs every private slot as a test without a GUI application. The .moc include is needed because
// the Q_OBJECT class is defined in this file.
QTEST_GUILESS_MAIN(DevServerPackageTest)
#include "dev_server_package_test.moc"
