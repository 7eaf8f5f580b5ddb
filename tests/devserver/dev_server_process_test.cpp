// The tovalin_devserver program as run.sh and a developer start it.

#include "dev_server.h"
#include "http_exchange.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Starts the program and reads the two lines it prints first; empty when it did not print them.
QStringList startServer(QProcess& process, const QStringList& arguments) {
    // The executable path is the TOVALIN_DEVSERVER_EXE build definition; start is asynchronous, so
    // the loop below waits for output rather than for the process state.
    process.start(QStringLiteral(TOVALIN_DEVSERVER_EXE), arguments);
    QStringList lines;
    // A single 10-second budget covers both lines together, and each waitForReadyRead gets only
    // what is left of it.
    QDeadlineTimer deadline(10000);
    // Stops as soon as two lines are in; anything the server prints later stays unread in the
    // process buffer.
    while (lines.size() < 2 && !deadline.hasExpired()) {
        // A line already buffered is taken first, because waitForReadyRead waits for new bytes and
        // would stall while a full line is already waiting.
        if (process.canReadLine())
            lines.append(QString::fromUtf8(process.readLine()).trimmed());
        else if (!process.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    // Fewer than two entries means the process exited, failed to start or ran out of time; every
    // caller compares the size with 2.
    return lines;
}

// Used by tests that do not check how the server ends: terminate is sent first, and kill follows
// if the process is still running after 5 seconds.
void stopServer(QProcess& process) {
    // A server that has already exited needs no signal.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
}
} // namespace

// Each test runs the built devserver as a separate process and checks it only through its command
// line, its printed lines, its exit code and its HTTP answers.
class DevServerProcessTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder for the whole test object, filled in initTestCase and read by the data
    // functions and tests; it is removed when the object is destroyed.
    QTemporaryDir files_;

    // Returns the full path of the written file, or an empty string when opening fails or the
    // write is incomplete, which is why callers check isEmpty.
    QString file(const QString& name, const QByteArray& content) {
        QFile out(files_.filePath(name));
        // A short write counts as a failure, so a half-written fixture never reaches the server.
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            return {};
        return out.fileName();
    }

private slots:
    // QTest runs this before any data function, so the files that refusesWhatItCannotDo_data
    // points at exist before its rows are built.
    void initTestCase() {
        QVERIFY(files_.isValid());
        // The bytes begin with "MZ", followed by 2000 bytes of i*7%251 (i=40 gives 280%251=29), so
        // the file is nonempty and every byte is below 251.
        QByteArray game = "MZ";
        for (int i = 0; i < 2000; ++i)
            game.append(char(i * 7 % 251));
        QVERIFY(!file(u"game.exe"_s, game).isEmpty());
        // A shell script, passed in a row that expects --windows-game to be refused with exit code
        // 2.
        QVERIFY(!file(u"script.sh"_s, "#!/bin/sh\nexit 0\n").isEmpty());
        // Zero bytes are written and write returns 0, which equals the size, so file() succeeds
        // and yields an empty installer.
        QVERIFY(!file(u"empty.msi"_s, {}).isEmpty());
        // "an installer " is 13 bytes, so 500 repeats make a 6500-byte file whose name carries the
        // 3.3.1 that packageOptionsApply also passes as the version.
        QVERIFY(
            !file(u"TovalinBase-3.3.1.msi"_s, QByteArray("an installer ").repeated(500)).isEmpty());
        // TOVALIN_DEVSERVER_SEED_FILE is the built-in seed's path from the build; the copy written
        // below differs from it only in platform_info.
        QFile builtIn(QStringLiteral(TOVALIN_DEVSERVER_SEED_FILE));
        QVERIFY(builtIn.open(QIODevice::ReadOnly));
        nlohmann::ordered_json seed =
            nlohmann::ordered_json::parse(builtIn.readAll().toStdString());
        // A null platform_info gives a seed without a release, for the row where --release-version
        // has nothing to change; ordered_json keeps the other keys in their original order when
        // dumped.
        seed["platform_info"] = nullptr;
        QVERIFY(!file(u"no-release.json"_s, QByteArray::fromStdString(seed.dump())).isEmpty());
    }

    // Checks the two lines the program prints at start, its base URL and then the login as "email
    // password", and that both work against the running server.
    void printsItsAddressAndLoginThenServes() {
        QProcess process;
        // Port 0 lets the system choose a free port, so the first printed line is the only place
        // the test learns it.
        const QStringList lines = startServer(process, {u"--port"_s, u"0"_s});
        QCOMPARE(lines.size(), 2);
        // The address must be loopback with a numeric port and nothing after it, since the line is
        // used as given as the base URL.
        QVERIFY2(
            QRegularExpression(u"^http://127\\.0\\.0\\.1:[0-9]+$"_s).match(lines[0]).hasMatch(),
            qPrintable(lines[0]));
        // The printed login must match the seed compiled into the test, so the program and the
        // test read the same seed file.
        const SeedData seed = SeedData::builtIn();
        QCOMPARE(lines[1], seed.facilityUser.email + u' ' + seed.facilityPassword);

        {
            // The inner scope destroys HttpExchange, which clears its idle connections, before
            // terminate is sent below.
            HttpExchange http(lines[0]);
            // Without a token the user endpoint must answer 401, which shows that the later 200
            // comes from the login.
            QCOMPARE(http.get(u"/v1/users/me"_s).status, 401);
            // Splitting on a single space assumes neither the email nor the password contains one;
            // login[0] is the email and login[1] the password.
            const QStringList login = lines[1].split(u' ');
            const auto token = http.post(u"/v1/login"_s, {{"email", login[0].toStdString()},
                                                          {"password", login[1].toStdString()}});
            QCOMPARE(token.status, 200);
            // The login answer's token becomes the Bearer header of every later call made through
            // this exchange.
            http.setToken(QString::fromStdString(token.json().at("token").get<std::string>()));
            QCOMPARE(http.get(u"/v1/users/me"_s).status, 200);
        }

        // Unlike stopServer, this requires an orderly stop: after terminate the server must exit
        // normally with code 0 within 5 seconds.
        process.terminate();
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // Each row holds the switches, a key in the /__admin/scenario JSON and that value's exact dump
    // text, so strings keep their quotes and objects keep their key order.
    void scenarioSwitchesApply_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("maintenance")
            << QStringList{u"--maintenance"_s} << u"maintenance"_s << u"true"_s;
        QTest::newRow("policy") << QStringList{u"--policy-not-approved"_s}
                                << u"policy_not_approved"_s << u"true"_s;
        QTest::newRow("profile") << QStringList{u"--profile-not-registered"_s}
                                 << u"profile_not_registered"_s << u"true"_s;
        // Value switches are covered in both forms, "--name=value" and "--name value".
        QTest::newRow("rate with =")
            << QStringList{u"--slow-download=4096"_s} << u"slow_download"_s << u"4096"_s;
        QTest::newRow("rate apart")
            << QStringList{u"--slow-download"_s, u"100"_s} << u"slow_download"_s << u"100"_s;
        QTest::newRow("no length")
            << QStringList{u"--no-content-length"_s} << u"no_content_length"_s << u"true"_s;
        // failing_package is held as a string, so even 500 is expected with the quotes that dump
        // writes.
        QTest::newRow("server error")
            << QStringList{u"--failing-package=500"_s} << u"failing_package"_s << u"\"500\""_s;
        QTest::newRow("broken zip") << QStringList{u"--failing-package=broken-zip"_s}
                                    << u"failing_package"_s << u"\"broken-zip\""_s;
        QTest::newRow("zip slip") << QStringList{u"--failing-package=zip-slip"_s}
                                  << u"failing_package"_s << u"\"zip-slip\""_s;
        QTest::newRow("generated games")
            << QStringList{u"--generated-games=500"_s} << u"generated_games"_s << u"500"_s;
        QTest::newRow("generated moves")
            << QStringList{u"--generated-moves"_s, u"100"_s} << u"generated_moves"_s << u"100"_s;
        // drop_download is an object: the after form sets once to false and the once form sets it
        // to true.
        QTest::newRow("cut every download")
            << QStringList{u"--drop-download-after=1000"_s} << u"drop_download"_s
            << u"{\"after\":1000,\"once\":false}"_s;
        QTest::newRow("cut the next download")
            << QStringList{u"--drop-download-once"_s, u"0"_s} << u"drop_download"_s
            << u"{\"after\":0,\"once\":true}"_s;
        QTest::newRow("length too long")
            << QStringList{u"--wrong-length=100"_s} << u"wrong_length"_s << u"100"_s;
        // A negative value given as the next argument must be read as the value, not as another
        // switch.
        QTest::newRow("length too short, apart")
            << QStringList{u"--wrong-length"_s, u"-100"_s} << u"wrong_length"_s << u"-100"_s;
        QTest::newRow("no ranges")
            << QStringList{u"--ignore-ranges"_s} << u"ignore_ranges"_s << u"true"_s;
    }

    // Every row starts the server with --port=0 before its own switches and compares the scenario
    // value as dumped JSON text.
    void scenarioSwitchesApply() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QProcess process;
        const QStringList lines = startServer(process, QStringList{u"--port=0"_s} + arguments);
        QCOMPARE(lines.size(), 2);
        {
            HttpExchange http(lines[0]);
            const auto scenario = http.get(u"/__admin/scenario"_s);
            QCOMPARE(scenario.status, 200);
            // at() throws when the key is absent instead of yielding null.
            QCOMPARE(QString::fromStdString(scenario.json().at(key.toStdString()).dump()), value);
            // Maintenance is the one switch checked from outside as well: the user endpoint
            // answers 503 instead of the 401 an anonymous call gets otherwise.
            if (key == u"maintenance")
                QCOMPARE(http.get(u"/v1/users/me"_s).status, 503);
        }
        stopServer(process);
    }

    // Copies the built-in seed with another login email and checks that the printed login follows
    // --seed.
    void startsFromAnotherSeed() {
        QTemporaryDir dir;
        QFile builtIn(QStringLiteral(TOVALIN_DEVSERVER_SEED_FILE));
        QVERIFY(builtIn.open(QIODevice::ReadOnly));
        QByteArray seed = builtIn.readAll();
        // Every occurrence of the demo address is replaced; if the built-in seed lacked it, the
        // startsWith check below would fail.
        seed.replace("demo@tovalin.test", "other@tovalin.test");
        QFile copy(dir.filePath(u"seed.json"_s));
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(seed) == seed.size());
        // Closing flushes the copy to disk before the server reads it.
        copy.close();

        QProcess process;
        const QStringList lines =
            startServer(process, {u"--port"_s, u"0"_s, u"--seed"_s, copy.fileName()});
        QCOMPARE(lines.size(), 2);
        // The trailing space in the prefix makes the whole email match, not just its beginning.
        QVERIFY(lines[1].startsWith(u"other@tovalin.test "_s));
        stopServer(process);
    }

    // Exit code 2 marks refused arguments, and 1 a failure while starting, such as an unreadable
    // seed.
    void refusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("unknown switch") << QStringList{u"--frobnicate"_s} << 2;
        QTest::newRow("port not a number") << QStringList{u"--port"_s, u"eighty"_s} << 2;
        QTest::newRow("unknown failure") << QStringList{u"--failing-package=zip"_s} << 2;
        QTest::newRow("rate not a number") << QStringList{u"--slow-download=fast"_s} << 2;
        // 100001 is refused while 500 is accepted in scenarioSwitchesApply_data.
        QTest::newRow("too many games") << QStringList{u"--generated-games=100001"_s} << 2;
        QTest::newRow("cut not a number") << QStringList{u"--drop-download-after=soon"_s} << 2;
        // --drop-download-once needs a byte count, and here nothing follows it.
        QTest::newRow("cut without bytes") << QStringList{u"--drop-download-once"_s} << 2;
        QTest::newRow("length not a number") << QStringList{u"--wrong-length=long"_s} << 2;
        QTest::newRow("flag with a value") << QStringList{u"--ignore-ranges=yes"_s} << 2;
        QTest::newRow("missing seed") << QStringList{u"--seed"_s, u"/nonexistent/seed.json"_s} << 1;
        // dir ends in a slash so that file names can be appended directly; on its own it names a
        // folder.
        const QString dir = files_.path() + u'/';
        QTest::newRow("windows game missing")
            << QStringList{u"--windows-game=/nonexistent/game.exe"_s} << 2;
        QTest::newRow("windows game a folder") << QStringList{u"--windows-game"_s, dir} << 2;
        QTest::newRow("windows game a script")
            << QStringList{u"--windows-game="_s + dir + u"script.sh"_s} << 2;
        QTest::newRow("windows game without file") << QStringList{u"--windows-game"_s} << 2;
        QTest::newRow("installer missing")
            << QStringList{u"--release-installer"_s, u"/nonexistent/x.msi"_s} << 2;
        QTest::newRow("installer empty")
            << QStringList{u"--release-installer="_s + dir + u"empty.msi"_s} << 2;
        QTest::newRow("release version not a version")
            << QStringList{u"--release-version=three"_s} << 2;
        // The no-release seed leaves --release-version nothing to change, so this combination is
        // refused.
        QTest::newRow("release version without release")
            << QStringList{u"--seed"_s, dir + u"no-release.json"_s, u"--release-version=4.0.0"_s}
            << 2;
    }

    // A refusal must come before any output: stdout stays empty, with no address line, while
    // stderr carries the explanation.
    void refusesWhatItCannotDo() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess process;
        process.start(QStringLiteral(TOVALIN_DEVSERVER_EXE),
                      QStringList{u"--port=0"_s} + arguments);
        // The program must exit on its own within 10 seconds; a server that began serving would
        // keep running and fail here.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(!process.readAllStandardError().isEmpty());
    }

    // The Windows game, the installer and the release version reach what the service sends: the
    // same bytes as a service given them in process.
    void packageOptionsApply() {
        // The program gets the fixtures as switches, and an in-process DevServer gets the same
        // bytes to produce the expected answers.
        const QString game = files_.filePath(u"game.exe"_s);
        const QString installer = files_.filePath(u"TovalinBase-3.3.1.msi"_s);
        QProcess process;
        const QStringList lines = startServer(process, {u"--port=0"_s, u"--windows-game="_s + game,
                                                        u"--release-installer"_s, installer,
                                                        u"--release-version"_s, u"3.3.1"_s});
        QCOMPARE(lines.size(), 2);

        // The reference mirrors the switches: the built-in seed's release set to version 3.3.1,
        // the game bytes, and the installer under its file name.
        SeedData seed = SeedData::builtIn();
        QVERIFY(seed.release);
        seed.release->version = u"3.3.1"_s;
        DevServer reference(seed);
        QFile gameFile(game);
        QFile installerFile(installer);
        QVERIFY(gameFile.open(QIODevice::ReadOnly) && installerFile.open(QIODevice::ReadOnly));
        reference.setWindowsGame(gameFile.readAll());
        reference.setReleaseInstaller(u"TovalinBase-3.3.1.msi"_s, installerFile.readAll());
        // The reference listens on its own address, so both servers run at once and can be asked
        // the same path.
        reference.start();
        {
            HttpExchange http(lines[0]);
            HttpExchange expected(reference.baseUrl());
            // packageUrl returns an absolute URL; cutting off the reference base URL leaves a path
            // that both servers are asked for.
            const QString package = reference.packageUrl(19).mid(reference.baseUrl().size());
            const auto served = http.get(package);
            QCOMPARE(served.status, 200);
            const auto wanted = expected.get(package);
            // An equal ETag and an equal body show that the program serves the same bytes as the
            // in-process service.
            QCOMPARE(served.header("ETag"), wanted.header("ETag"));
            QCOMPARE(served.body, wanted.body);

            // The seed's own release, 3.2.0, would be no newer than this.
            const auto token =
                http.send("POST", u"/__admin/users/%1/token"_s.arg(seed.facilityUser.id), {});
            QCOMPARE(token.status, 200);
            http.setToken(QString::fromStdString(token.json().at("token").get<std::string>()));
            // Asking from 3.2.0 returns 3.3.1 only if --release-version reached the release.
            const auto latest = http.get(u"/v1/platform-infos/latest?version=3.2.0"_s);
            QCOMPARE(latest.status, 200);
            QCOMPARE(latest.json().at("version").get<std::string>(), std::string("3.3.1"));
            // The url in the answer is absolute on the program's address, so cutting lines[0]'s
            // length leaves a path.
            const QString release =
                QString::fromStdString(latest.json().at("url").get<std::string>())
                    .mid(lines[0].size());
            const auto archive = http.get(release);
            QCOMPARE(archive.status, 200);
            // The archive must equal what the reference serves at the same path, which shows the
            // installer reached the release.
            QCOMPARE(archive.body, expected.get(release).body);
        }
        stopServer(process);
    }

    // An in-process DevServer holds a port and the program is started on it; it must exit with
    // code 1 and name that port on stderr.
    void reportsABusyPort() {
        // other lives until the end of the test, so its port stays taken while the program tries
        // it.
        DevServer other;
        other.start();
        QProcess process;
        process.start(QStringLiteral(TOVALIN_DEVSERVER_EXE),
                      {u"--port"_s, QString::number(other.port())});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains(QByteArray::number(other.port())));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is enough for QProcess and the
// network classes.
QTEST_GUILESS_MAIN(DevServerProcessTest)
#include "dev_server_process_test.moc"
