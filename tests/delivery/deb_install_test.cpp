// The Debian package CPack made of this build tree (test deb_package), unpacked without root by
// dpkg-deb -x into a temporary folder: what it holds, its desktop entry and icons, that its
// dependencies name the package of every library its programs link and that each of those
// resolves, and that the unpacked launcher starts offscreen against the demo service as far as
// its login screen.

#include "dev_server.h"
#include "recorded_request.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <system_error>

namespace {

constexpr int kCommandTimeoutMs = 60000;

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Result run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    Result result;
    if (!process.waitForFinished(kCommandTimeoutMs)) {
        result.err = program.toUtf8() + " did not finish: " + process.errorString().toUtf8();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The package names of a Depends field, alternatives included: "libc6 (>= 2.34), a | b" gives
// libc6, a and b.
QSet<QString> dependencyNames(const QString& field) {
    QSet<QString> names;
    for (const QString& alternatives : field.split(u',', Qt::SkipEmptyParts)) {
        for (const QString& dependency : alternatives.split(u'|', Qt::SkipEmptyParts)) {
            QString name = dependency.trimmed().section(u' ', 0, 0).section(u':', 0, 0);
            if (!name.isEmpty())
                names.insert(name);
        }
    }
    return names;
}

// The keys of the [Desktop Entry] group.
QHash<QString, QString> readDesktopEntry(const QString& path) {
    QFile file(path);
    QHash<QString, QString> entry;
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    bool inGroup = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inGroup && equals > 0)
            entry.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return entry;
}

// The package that owns `path`, trying the other half of the merged /usr too: the loader may find
// a library as /lib/... that dpkg knows as /usr/lib/..., or the other way round.
QString owningPackage(const QString& path) {
    QStringList candidates{path, QFileInfo(path).canonicalFilePath()};
    for (const QString& candidate : QStringList(candidates)) {
        if (candidate.startsWith(u"/usr/"))
            candidates << candidate.mid(4);
        else
            candidates << u"/usr" + candidate;
    }
    for (const QString& candidate : candidates) {
        const Result owner = run(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), candidate});
        if (owner.exitCode == 0)
            return QString::fromUtf8(owner.out).section(u':', 0, 0).trimmed();
    }
    return {};
}

} // namespace

class DebInstallTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QDir folder(QStringLiteral(TOVALIN_TEST_DEB_FOLDER));
        const QStringList packages = folder.entryList({QStringLiteral("*.deb")}, QDir::Files);
        QVERIFY2(packages.size() == 1, qPrintable(packages.join(u", ")));
        package_ = folder.filePath(packages.first());
        QVERIFY(root_.isValid());
        const Result unpacked =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package_, root_.path()});
        QVERIFY2(unpacked.exitCode == 0, unpacked.err.constData());
        programDir_ =
            root_.filePath(QStringLiteral("usr/") + QStringLiteral(TOVALIN_TEST_PROGRAM_DIR));
        host_ = programDir_ + u"/tovalin_base";
    }

    // The program folder is the build tree's out/ folder without its tools: the host, the module
    // and every asset, byte for byte; besides it only the command, the entry and the icons.
    void holdsTheProgramAsTheBuildTreeRunsIt() {
        const QString buildOut = QStringLiteral(TOVALIN_TEST_BUILD_OUT_DIR);
        QSet<QString> expected{QStringLiteral("tovalin_base")};
        QDirIterator assets(buildOut + u"/data", QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
        while (assets.hasNext())
            expected.insert(QDir(buildOut).relativeFilePath(assets.next()));

        QSet<QString> installed;
        QDirIterator files(programDir_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            installed.insert(QDir(programDir_).relativeFilePath(files.next()));
        QCOMPARE(installed, expected);
        for (const QString& file : expected) {
            if (!file.startsWith(u"data/assets/"))
                continue;
            QFile built(buildOut + u'/' + file);
            QFile copy(programDir_ + u'/' + file);
            QVERIFY(built.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
            QVERIFY2(built.readAll() == copy.readAll(), qPrintable(file));
        }
        QVERIFY(QFileInfo(host_).isExecutable());

        const QRegularExpression outside(
            QStringLiteral(R"(^usr/(bin/tovalin_base|share/applications/tovalin_base\.desktop|)"
                           R"(share/icons/hicolor/\d+x\d+/apps/tovalin_base\.png)$)"));
        QDirIterator all(root_.path(), QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString file = QDir(root_.path()).relativeFilePath(all.next());
            if (!file.startsWith(QStringLiteral("usr/") + QStringLiteral(TOVALIN_TEST_PROGRAM_DIR)))
                QVERIFY2(outside.match(file).hasMatch(), qPrintable(file));
        }
    }

    void commandIsARelativeLinkToTheHost() {
        const QString command = root_.filePath(QStringLiteral("usr/bin/tovalin_base"));
        std::error_code error;
        const std::filesystem::path target =
            std::filesystem::read_symlink(QFile::encodeName(command).toStdString(), error);
        QVERIFY2(!error, error.message().c_str());
        QVERIFY2(target.is_relative(), target.c_str());
        QCOMPARE(QFileInfo(command).canonicalFilePath(), QFileInfo(host_).canonicalFilePath());
    }

    void desktopEntry_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("type") << QStringLiteral("Type") << QStringLiteral("Application");
        QTest::newRow("name") << QStringLiteral("Name") << QStringLiteral("Tovalin BASE");
        QTest::newRow("icon") << QStringLiteral("Icon") << QStringLiteral("tovalin_base");
        QTest::newRow("categories")
            << QStringLiteral("Categories") << QStringLiteral("Education;Game;");
        QTest::newRow("no terminal") << QStringLiteral("Terminal") << QStringLiteral("false");
        // Without a Path key desktops start the program in the home folder: its lock file's place.
        QTest::newRow("no working folder") << QStringLiteral("Path") << QString();
    }
    void desktopEntry() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const auto entry = readDesktopEntry(desktopFile());
        QVERIFY(!entry.isEmpty());
        QCOMPARE(entry.value(key), value);
    }

    // Exec names the installed command (the path it has once the package is installed), and the
    // entry passes the desktop-file validator.
    void desktopEntryStartsTheInstalledCommand() {
        QString exec = readDesktopEntry(desktopFile()).value(QStringLiteral("Exec"));
        if (exec.startsWith(u'"') && exec.endsWith(u'"'))
            exec = exec.mid(1, exec.size() - 2);
        QCOMPARE(exec, QStringLiteral("/usr/bin/tovalin_base"));
        QCOMPARE(QFileInfo(root_.path() + exec).canonicalFilePath(),
                 QFileInfo(host_).canonicalFilePath());

        const Result validated = run(QStringLiteral("desktop-file-validate"), {desktopFile()});
        QVERIFY2(validated.exitCode == 0, QByteArray(validated.out + validated.err).constData());
    }

    void iconsInTheTheme_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("48 px (the window icon)") << 48;
        QTest::newRow("256 px") << 256;
    }
    void iconsInTheTheme() {
        QFETCH(int, size);
        const QString name = QString::number(size) + u'x' + QString::number(size);
        const QImage icon(
            root_.filePath(u"usr/share/icons/hicolor/" + name + u"/apps/tovalin_base.png"));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), QSize(size, size));
    }

    // dpkg-shlibdeps worked: every library the host and the module link resolves on this
    // machine, and the package that holds it is one of the package's dependencies.
    void dependenciesNameEveryLinkedLibrary_data() {
        QTest::addColumn<QString>("binary");
        QTest::newRow("host") << QStringLiteral("tovalin_base");
        QTest::newRow("module") << QStringLiteral("data/app.so");
    }
    void dependenciesNameEveryLinkedLibrary() {
        QFETCH(QString, binary);
        const QString path = programDir_ + u'/' + binary;
        const Result fields = run(QStringLiteral("dpkg-deb"),
                                  {QStringLiteral("--field"), package_, QStringLiteral("Depends")});
        QCOMPARE(fields.exitCode, 0);
        const QSet<QString> depends = dependencyNames(QString::fromUtf8(fields.out));

        const Result dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-d"), path});
        QCOMPARE(dynamic.exitCode, 0);
        QStringList needed;
        const QRegularExpression neededLine(QStringLiteral(R"(\(NEEDED\).*\[(.+)\])"));
        for (const auto& match : neededLine.globalMatch(QString::fromUtf8(dynamic.out)))
            needed << match.captured(1);
        QVERIFY(needed.contains(QStringLiteral("libQt6Core.so.6")));

        const Result resolved = run(QStringLiteral("ldd"), {path});
        QCOMPARE(resolved.exitCode, 0);
        QHash<QString, QString> where;
        const QRegularExpression lddLine(
            QStringLiteral(R"(^\s*(\S+) => (.+?)( \(0x[0-9a-f]+\))?$)"));
        for (const QString& line : QString::fromUtf8(resolved.out).split(u'\n')) {
            const auto match = lddLine.match(line);
            if (match.hasMatch())
                where.insert(match.captured(1), match.captured(2));
        }
        for (const QString& library : needed) {
            const QString found = where.value(library);
            QVERIFY2(!found.isEmpty() && found != u"not found", qPrintable(library));
            const QString owner = owningPackage(found);
            QVERIFY2(!owner.isEmpty(), qPrintable(found));
            QVERIFY2(depends.contains(owner), qPrintable(library + u" is in " + owner));
        }
    }

    // The libraries the module loads only when it needs them (no NEEDED entry tells
    // dpkg-shlibdeps): the package that holds each is one of the package's dependencies.
    void dependenciesNameTheLibrariesLoadedLater_data() {
        QTest::addColumn<QString>("library");
        QTest::newRow("libarchive") << QStringLiteral(TOVALIN_TEST_LIBARCHIVE_FILE);
        QTest::newRow("libsecret") << QStringLiteral("libsecret-1.so.0");
    }
    void dependenciesNameTheLibrariesLoadedLater() {
        QFETCH(QString, library);
        const Result fields = run(QStringLiteral("dpkg-deb"),
                                  {QStringLiteral("--field"), package_, QStringLiteral("Depends")});
        QCOMPARE(fields.exitCode, 0);
        const QSet<QString> depends = dependencyNames(QString::fromUtf8(fields.out));

        const QString ldconfig = QStandardPaths::findExecutable(
            QStringLiteral("ldconfig"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        QVERIFY(!ldconfig.isEmpty());
        const Result cache = run(ldconfig, {QStringLiteral("-p")});
        QCOMPARE(cache.exitCode, 0);
        QString found;
        for (const QString& line : QString::fromUtf8(cache.out).split(u'\n')) {
            if (line.trimmed().startsWith(library + u' '))
                found = line.section(QStringLiteral(" => "), 1).trimmed();
        }
        QVERIFY2(!found.isEmpty(), qPrintable(library));
        const QString owner = owningPackage(found);
        QVERIFY2(!owner.isEmpty(), qPrintable(found));
        QVERIFY2(depends.contains(owner), qPrintable(library + u" is in " + owner));
    }

    // Started through its command from the home folder, as the desktop entry starts it, with a
    // configuration that points at the demo service: it asks the service for the user, shows the
    // login screen (the start-up probe reports that frame and ends it) and leaves no lock file.
    void unpackedLauncherReachesTheLoginScreen() {
        DevServer server;
        const QString baseUrl = server.start();
        QVERIFY(!baseUrl.isEmpty());
        pointAtService(baseUrl);

        QTemporaryDir home;
        QProcess launcher;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + u"/data");
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + u"/config");
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + u"/cache");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TOVALIN_STARTUP_PROBE"), QStringLiteral("/login"));
        launcher.setProcessEnvironment(env);
        launcher.setWorkingDirectory(home.path());
        launcher.start(root_.filePath(QStringLiteral("usr/bin/tovalin_base")), {});
        QVERIFY2(launcher.waitForFinished(kCommandTimeoutMs), "the launcher did not reach /login");
        const QByteArray errors = launcher.readAllStandardError();
        QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
        QVERIFY2(launcher.exitCode() == 0, errors.constData());
        QVERIFY2(errors.contains("tovalin-startup-probe "), errors.constData());
        QVERIFY(!server.requests(QStringLiteral("GET"), QStringLiteral("/v1/users/me")).isEmpty());
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("app_lock_file.lock"))));
    }

private:
    QString desktopFile() const {
        return root_.filePath(QStringLiteral("usr/share/applications/tovalin_base.desktop"));
    }

    // As run.sh does: the packaged configuration with the service's address in place of its own.
    void pointAtService(const QString& baseUrl) const {
        QFile env(programDir_ + u"/data/assets/.env");
        QVERIFY(env.open(QIODevice::ReadOnly));
        QByteArray text;
        for (const QByteArray& line : env.readAll().split('\n')) {
            if (!line.isEmpty() && !line.startsWith("API_BASE_URL=") &&
                !line.startsWith("APP_ENVIRONMENT="))
                text += line + '\n';
        }
        text += "API_BASE_URL=" + baseUrl.toUtf8() + "\nAPP_ENVIRONMENT=local\n";
        env.close();
        QVERIFY(env.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(env.write(text), text.size());
    }

    QTemporaryDir root_;
    QString package_;
    QString programDir_;
    QString host_;
};

QTEST_GUILESS_MAIN(DebInstallTest)
#include "deb_install_test.moc"
