// Starts the real tovalin_base, offscreen, from a copy of the installed layout in a temporary
// folder: exit codes, the standard-error line, the configuration checks and the lock file.

#include "support/copy_directory.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The one limit for every wait on the launcher: its start, its exit after a failed start, the lock
// file appearing, and the repeated close requests in stop().
constexpr int kStartTimeoutMs = 20000;

// A copy of the installed layout: tovalin_base, data/app.so (or a stand-in), data/assets.
struct Installation {
    // The copied layout. Each QTemporaryDir removes its folder when the Installation is destroyed,
    // so every test row starts from a fresh copy.
    QTemporaryDir root;
    // configure() gives this to the launcher as HOME and as the XDG folders. The geometry test
    // also keeps screens.json here.
    QTemporaryDir home;
    // The launcher's default working directory, where its lock file is expected to appear.
    QTemporaryDir workDir;

    // An empty module leaves data/app.so absent, which is what the "no data/app.so" row needs.
    // withAssets false copies no assets folder at all.
    explicit Installation(const QString& module = QStringLiteral(TOVALIN_TEST_MODULE),
                          bool withAssets = true) {
        // The results of these copies are not checked; a missing executable shows only when a test
        // starts the process.
        QFile::copy(QStringLiteral(TOVALIN_TEST_HOST_EXE), exe());
        // Gives the owner execute permission so QProcess can start the copy, and write permission
        // so the temporary folder can delete it.
        QFile(exe()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(root.path()).mkpath(QStringLiteral("data"));
        if (!module.isEmpty())
#ifdef Q_OS_WIN
            // A "link" there is a shell shortcut, which no loader follows.
            QFile::copy(module, root.path() + QStringLiteral("/data/app.so"));
#else
            // A symbolic link to the built module, so the launcher finds it at data/app.so where
            // an installation places it.
            QFile::link(module, root.path() + QStringLiteral("/data/app.so"));
#endif
        // Copies the assets folder, which holds the .env that envFile() names and writeEnv()
        // replaces.
        if (withAssets)
            TestSupport::copyDirectory(QStringLiteral(TOVALIN_TEST_ASSETS_DIR),
                                       root.path() + QStringLiteral("/data/assets"));
    }

#ifdef Q_OS_WIN
    // The launcher inside the copied layout, with the .exe suffix here.
    QString exe() const {
        return root.path() + QStringLiteral("/tovalin_base.exe");
    }
#else
    // The launcher inside the copied layout.
    QString exe() const {
        return root.path() + QStringLiteral("/tovalin_base");
    }
#endif
    // The configuration file the launcher reads; the badConfiguration rows delete it or overwrite
    // it.
    QString envFile() const {
        return root.path() + QStringLiteral("/data/assets/.env");
    }
    // The lock file in workDir. This path only names the launcher's lock when configure() was
    // given no other working directory.
    QString lockFile() const {
        return workDir.path() + QStringLiteral("/app_lock_file.lock");
    }

    // Truncate replaces the whole file, so the row's text is all the launcher sees.
    void writeEnv(const QByteArray& text) const {
        QFile file(envFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // An empty workingDirectory means workDir; any other, such as /proc, is used as given.
    void configure(QProcess& process, const QString& workingDirectory = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Never the real keyring or folders of whoever runs the tests.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // HOME and every XDG folder point into the temporary home, so settings, data and caches
        // from one test never reach another test or the user's own folders.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        // XDG_RUNTIME_DIR is the home folder itself, which already exists, unlike the data, config
        // and cache subfolders, which are not made here.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        // A failed start ends at once instead of waiting for its window to be closed.
        env.insert(QStringLiteral("TOVALIN_START_FAILURE_WINDOW"), QStringLiteral("0"));
#ifdef Q_OS_WIN
        // Its real window, which the desktop closes with WM_CLOSE (stop() below); the Windows
        // tests run on an X server of their own under Wine.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
#else
        // The offscreen platform needs no display. firstWindowFitsTheScreen later replaces this
        // value with one that names a screen configuration file.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#endif
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workingDirectory.isEmpty() ? workDir.path() : workingDirectory);
        // This only prepares the process. Each test calls start() itself and may change the
        // environment first, as the geometry test does.
        process.setProgram(exe());
    }
};

// Polls every 20 ms with QTest::qWait, which keeps processing events between checks. It returns
// false once more than timeoutMs has passed without the file appearing.
bool waitForFile(const QString& path, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// As the desktop ends a program: SIGTERM, or WM_CLOSE to its window on Windows.
void stop(QProcess& process) {
    // Asked again until it ends: a WM_CLOSE sent before the window exists reaches nobody.
    QElapsedTimer timer;
    timer.start();
    do {
        // terminate() sends SIGTERM on Unix and WM_CLOSE on Windows. Each pass waits 500 ms, so a
        // request that was missed is sent again until the 20-second limit.
        process.terminate();
    } while (!process.waitForFinished(500) && timer.elapsed() < kStartTimeoutMs);
    // A process still running after the limit fails the test, and QProcess's destructor then kills
    // it.
    QCOMPARE(process.state(), QProcess::NotRunning);
}

} // namespace

// Each slot builds its own Installation and starts its own launcher. A slot ending in _data
// supplies the rows for the slot of the same name.
class HostProcessTest : public QObject {
    Q_OBJECT
private slots:
    // Every row must fail the same way, with exit code 1 and one fixed line: whether the module is
    // absent, lacks the entry point, or has an entry that gives no root view.
    void moduleOrRootViewUnavailable_data() {
        QTest::addColumn<QString>("module");
        QTest::newRow("no data/app.so") << QString();
        QTest::newRow("module without entry") << QStringLiteral(TOVALIN_TEST_MODULE_NO_ENTRY);
        QTest::newRow("entry gives no root view") << QStringLiteral(TOVALIN_TEST_MODULE_NULL_ROOT);
    }
    void moduleOrRootViewUnavailable() {
        QFETCH(QString, module);
        Installation installation(module);
        QProcess process;
        installation.configure(process);
        process.start();
        QVERIFY(process.waitForFinished(kStartTimeoutMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
#ifdef Q_OS_WIN
        const QByteArray lineEnd = "\r\n";
#else
        const QByteArray lineEnd = "\n";
#endif
        // The whole of standard error must be exactly this line, with the platform's line ending,
        // so any other output also fails the row.
        QCOMPARE(process.readAllStandardError(), "Failed to create view controller." + lineEnd);
        // A start that fails here must not create or leave a lock file.
        QVERIFY(!QFile::exists(installation.lockFile()));
    }

    // Each row names the setting that the error message must mention: a missing or empty .env, a
    // missing key, an environment value that differs only in case, or an http website in
    // production.
    void badConfigurationEndsWithMessage_data() {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("removeFile");
        QTest::addColumn<QString>("named");
        QTest::newRow(".env missing") << QByteArray() << true << QStringLiteral(".env");
        QTest::newRow(".env empty")
            << QByteArray("\n# nothing\n") << false << QStringLiteral(".env");
        QTest::newRow("no API_BASE_URL")
            << QByteArray("APP_ENVIRONMENT=local\n") << false << QStringLiteral("API_BASE_URL");
        QTest::newRow("no APP_ENVIRONMENT") << QByteArray("API_BASE_URL=http://127.0.0.1:9\n")
                                            << false << QStringLiteral("APP_ENVIRONMENT");
        QTest::newRow("APP_ENVIRONMENT not exact")
            << QByteArray("API_BASE_URL=http://127.0.0.1:9\nAPP_ENVIRONMENT=Production\n") << false
            << QStringLiteral("APP_ENVIRONMENT");
        // The two website keys, added so that the row below lacks only APP_LOG_PATH_SEGMENT.
        const QByteArray webSites = "PRODUCT_WEBSITE_URL=https://base.example.test\n"
                                    "MAKER_WEBSITE_URL=https://www.example.test\n";
        QTest::newRow("no APP_LOG_PATH_SEGMENT")
            << "API_BASE_URL=http://127.0.0.1:9\nAPP_ENVIRONMENT=local\n" + webSites << false
            << QStringLiteral("APP_LOG_PATH_SEGMENT");
        QTest::newRow("no MAKER_WEBSITE_URL")
            << QByteArray("API_BASE_URL=http://127.0.0.1:9\nAPP_ENVIRONMENT=local\n"
                          "APP_LOG_PATH_SEGMENT=segment\n"
                          "PRODUCT_WEBSITE_URL=https://base.example.test\n")
            << false << QStringLiteral("MAKER_WEBSITE_URL");
        // The API address is https here too, so the http website is the only part that breaks the
        // production row.
        QTest::newRow("PRODUCT_WEBSITE_URL not https in production")
            << QByteArray("API_BASE_URL=https://127.0.0.1:9\nAPP_ENVIRONMENT=production\n"
                          "APP_LOG_PATH_SEGMENT=segment\n"
                          "PRODUCT_WEBSITE_URL=http://base.example.test\n"
                          "MAKER_WEBSITE_URL=https://www.example.test\n")
            << false << QStringLiteral("PRODUCT_WEBSITE_URL");
    }
    void badConfigurationEndsWithMessage() {
        QFETCH(QByteArray, env);
        QFETCH(bool, removeFile);
        QFETCH(QString, named);
        Installation installation;
        // removeFile true deletes the copied .env; otherwise its content is replaced with the
        // row's text.
        if (removeFile)
            QVERIFY(QFile::remove(installation.envFile()));
        else
            installation.writeEnv(env);
        QProcess process;
        installation.configure(process);
        process.start();
        QVERIFY2(process.waitForFinished(kStartTimeoutMs), "a failed start must not hang");
        QCOMPARE(process.exitCode(), 1);
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        // Only containment is checked, so any wording passes as long as it names the setting. The
        // output is printed when the check fails.
        QVERIFY2(error.contains(named), qPrintable(error));
        QVERIFY(!QFile::exists(installation.lockFile()));
    }

    void runsFromAnyDirectoryAndRemovesLockFileOnClose_data() {
        QTest::addColumn<bool>("staleLockFile");
        QTest::newRow("fresh") << false;
        QTest::newRow("lock file left by an earlier run") << true;
    }
    // With a stale lock file, the file exists from the start, so waiting for it would prove
    // nothing. The launcher must still run and must remove the file when it closes.
    void runsFromAnyDirectoryAndRemovesLockFileOnClose() {
        QFETCH(bool, staleLockFile);
        Installation installation;
        if (staleLockFile) {
            QFile stale(installation.lockFile());
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        QProcess process;
        installation.configure(process);
        process.start();
        QVERIFY(process.waitForStarted());
        if (!staleLockFile)
            QVERIFY2(waitForFile(installation.lockFile(), kStartTimeoutMs),
                     process.readAllStandardError().constData());
        // Half a second more catches a launcher that writes its lock and then exits.
        QTest::qWait(500);
        QCOMPARE(process.state(), QProcess::Running);
        stop(process);
        // A normal exit with code 0 shows that SIGTERM or WM_CLOSE was handled as a close, not as
        // a crash or a kill.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(!QFile::exists(installation.lockFile()));
    }

    // An existing lock file does not stop a second launcher in the same directory; both must keep
    // running.
    void twoInstancesInOneDirectoryBothRun() {
        Installation installation;
        QProcess first;
        QProcess second;
        installation.configure(first);
        installation.configure(second);
        first.start();
        // The second launcher starts only after the lock file exists, so the first is the one that
        // made it.
        QVERIFY(waitForFile(installation.lockFile(), kStartTimeoutMs));
        second.start();
        QVERIFY(second.waitForStarted());
        QTest::qWait(1000);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(second.state(), QProcess::Running);
        // The lock file is the first launcher's: closing the second leaves it, closing the first
        // removes it.
        stop(second);
        QVERIFY(QFile::exists(installation.lockFile()));
        stop(first);
        QVERIFY(!QFile::exists(installation.lockFile()));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
    }

    // The first window, title bar and borders included, is 1280 x 720 logical pixels at (10, 10)
    // where the screen has room, and never larger than the screen's available area: on a small or
    // highly scaled screen its title bar and edges stay within reach.
    void firstWindowFitsTheScreen_data() {
        // An empty screen size marks the row that uses whatever desktop exists; that row checks
        // the frame's size against the available area.
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QByteArray>("scale");
        QTest::addColumn<QRect>("frame");
#ifdef Q_OS_WIN
        // The screens below come from the offscreen platform's configuration; Windows runs show
        // the real window on the desktop they have.
        QTest::newRow("the desktop as it is") << QSize() << QByteArray() << QRect();
#else
        QTest::newRow("1920 x 1080 at 100 %")
            << QSize(1920, 1080) << QByteArray("1") << QRect(10, 10, 1280, 720);
        QTest::newRow("1366 x 768 at 100 %")
            << QSize(1366, 768) << QByteArray("1") << QRect(10, 10, 1280, 720);
        // The screen is exactly the frame's size, so the frame moves to the corner.
        QTest::newRow("1280 x 720 at 100 %")
            << QSize(1280, 720) << QByteArray("1") << QRect(0, 0, 1280, 720);
        // 1366 x 768 at 1.5 gives about 910.7 x 512 logical pixels. The frame shrinks to 910 x 512
        // at the corner, because 911 times 1.5 is 1366.5, which rounds to 1367 device pixels, one
        // too many.
        QTest::newRow("1366 x 768 at 150 %")
            << QSize(1366, 768) << QByteArray("1.5") << QRect(0, 0, 910, 512);
        // 1920 x 1080 at 1.5 is exactly 1280 x 720 logical pixels, so the frame fills the screen
        // from (0, 0) rather than sitting at (10, 10).
        QTest::newRow("1920 x 1080 at 150 %")
            << QSize(1920, 1080) << QByteArray("1.5") << QRect(0, 0, 1280, 720);
#endif
    }
    void firstWindowFitsTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(QByteArray, scale);
        QFETCH(QRect, frame);
        // A module that reports its geometry and then ends by itself with code 0, so no stop() is
        // needed. No assets are copied.
        Installation installation(QStringLiteral(TOVALIN_TEST_MODULE_GEOMETRY), false);
        QProcess process;
        installation.configure(process);
        if (screen.isValid()) {
            const QString config = installation.home.path() + QStringLiteral("/screens.json");
            QFile file(config);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                QStringLiteral(R"({"screens": [{"name": "screen", "width": %1, "height": %2}]})")
                    .arg(screen.width())
                    .arg(screen.height())
                    .toUtf8());
            file.close();
            QProcessEnvironment env = process.processEnvironment();
            // Replaces the offscreen setting from configure() with one that names the JSON screen.
            // QT_SCALE_FACTOR sets the row's scale.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), u"offscreen:configfile=" + config);
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
            process.setProcessEnvironment(env);
        }
        process.start();
        QVERIFY(process.waitForFinished(kStartTimeoutMs));
        QCOMPARE(process.exitCode(), 0);
        QHash<QByteArray, QRect> reported;
        // Each line of useful output is a name followed by x, y, width and height. Lines with any
        // other number of words are skipped, and only frame, available and client are read.
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 5)
                reported.insert(parts[0], QRect(parts[1].toInt(), parts[2].toInt(),
                                                parts[3].toInt(), parts[4].toInt()));
        }
        QVERIFY2(reported.contains("frame") && reported.contains("available"),
                 process.readAllStandardError().constData());
        const QRect available = reported.value("available");
        if (frame.isNull()) {
            // On a real desktop the frame is 1280 x 720, unless the available area is shorter in a
            // direction, in which case the frame takes that length.
            const QSize size(std::min(1280, available.width()), std::min(720, available.height()));
            QCOMPARE(reported.value("frame").size(), size);
        } else {
            QCOMPARE(reported.value("frame"), frame);
        }
        QVERIFY(available.contains(reported.value("frame")));
        // Within the screen's own pixels too, which a fractional scale rounds.
        if (screen.isValid()) {
            const double factor = scale.toDouble();
            const QRect shown = reported.value("frame");
            // Example: a frame 910 wide at x 0, times 1.5, is 1365, which is within 1366; a width
            // of 911 would give 1367 and fail.
            QVERIFY(qRound((shown.x() + shown.width()) * factor) <= screen.width());
            QVERIFY(qRound((shown.y() + shown.height()) * factor) <= screen.height());
        }
        // The frame is around the client area, not beside it.
        QVERIFY(reported.value("frame").contains(reported.value("client")));
    }

    void lockFileThatCannotBeCreatedEndsQuietly_data() {
        QTest::addColumn<QString>("workingDirectory");
        // An empty directory means the default workDir, where a folder is made under the lock
        // file's name.
        QTest::newRow("lock path taken by a folder") << QString();
        // A folder where the launcher cannot create its lock file.
        QTest::newRow("read-only file system (/proc)") << QStringLiteral("/proc");
    }
    void lockFileThatCannotBeCreatedEndsQuietly() {
        QFETCH(QString, workingDirectory);
        Installation installation;
        if (workingDirectory.isEmpty())
            QVERIFY(QDir(installation.workDir.path()).mkdir(QStringLiteral("app_lock_file.lock")));
        QProcess process;
        installation.configure(process, workingDirectory);
        process.start();
        QVERIFY(process.waitForFinished(kStartTimeoutMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The launcher ends by itself, with code 0 and without stop(), when its lock cannot be
        // made.
        QCOMPARE(process.exitCode(), 0);
        // Nothing is said about the lock; the only console line may be the settings store's
        // note that this machine has no credential store.
        const auto lines = process.readAllStandardError().split('\n');
        for (const QByteArray& line : lines)
            QVERIFY2(line.isEmpty() || line.startsWith("No credential store is available"),
                     line.constData());
    }
};

// The test process itself needs only a core application; the windows belong to the launched
// processes.
QTEST_GUILESS_MAIN(HostProcessTest)
#include "host_process_test.moc"
