// The launcher's own update in the whole program against the demo service: the bar follows what
// the service offers, the download runs its dots and ends in an unpacked release whose set-up
// program "Install" starts, every failed download offers the download again with an alert, and
// the release's archive is held to the same unpacking rules as game packages.

#include "api_test_environment.h"

#include "app.h"
#include "data/file_download.h"
#include "data/offline_catalogue.h"
#include "domain/exception/tovalin_exception.h"
#include "l10n/s.h"
#include "package_builder.h"
#include "providers.h"
#include "router.h"
#include "support/async.h"
#include "support/files_under.h"
#include "support/task_runner.h"
#include "view/component/my_alert_dialog.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/platform_info_state_notifier.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

using TestSupport::filesUnder;

// Registers the Language enum as a Qt metatype so that QTest::addColumn<Language> and QFETCH can
// carry it in the installer test's data rows.
Q_DECLARE_METATYPE(Language)

namespace {
// The account id that startHome stores as the logged-in account before each App is built.
constexpr int kFacilityAccount = 100;
// The path on the demo service that serves the release archive. A scripted answer on this path
// replaces the download, and the plain-http case checks that nothing was ever requested here.
const QString kReleasePath = u"/releases/4/TovalinBase-3.2.0.zip"_s;
// The endpoint the launcher asks for the newest release. startHome waits until at least one GET
// here has been recorded.
const QString kLatestPath = u"/v1/platform-infos/latest"_s;

// Returns the router's current page, which can be null before the first route is shown, so every
// helper below checks it first.
QWidget* page() {
    return Router::instance().currentPage();
}

// Finds a widget by object name under the current page, or gives nullptr when there is no page, so
// QTRY loops can poll before the UI exists.
template <typename T> T* child(const QString& name) {
    return page() ? page()->findChild<T*>(name) : nullptr;
}

// The shared update notifier. The tests read its state() directly and look up its dots timer by
// name.
PlatformInfoStateNotifier& updates() {
    return Providers::instance().platformInfoNotifier();
}

// Collects the label texts of visible MyAlertDialogs in the page's window. Hidden dialogs are
// skipped so that dismissed alerts do not count, and the list is empty while there is no page.
QStringList alertTexts() {
    QStringList texts;
    if (!page())
        return texts;
    for (const MyAlertDialog* dialog : page()->window()->findChildren<MyAlertDialog*>()) {
        if (!dialog->isVisible())
            continue;
        if (const auto* label = dialog->findChild<QLabel*>(u"alertText"_s))
            texts << label->text();
    }
    return texts;
}

// Runs the documentDir task to completion. The release folder, the archive path and the leftover
// names are all derived from this folder.
QString dataDir() {
    return TestSupport::runTask(GameListNotifier::documentDir());
}

// What the bar shows: its label and its button's text ("" without a button); "hidden" when the
// bar takes no space.
QString barShows() {
    // A bar squeezed to zero height counts as hidden, just like a missing or invisible bar. For
    // example, a label of "New version is released." with the Download button visible gives "New
    // version is released. | Download".
    const auto* bar = child<QWidget>(u"platformInfoUpdateBar"_s);
    if (!bar || !bar->isVisible() || bar->height() == 0)
        return u"hidden"_s;
    const auto* label = bar->findChild<QLabel*>(u"platformInfoUpdateLabel"_s);
    const auto* button = bar->findChild<QPushButton*>(u"platformInfoUpdateButton"_s);
    // When the button is hidden, the text after " | " is empty. The download test reads that part
    // with section(" | ", 1), and the installer's running text is "Installer started | ".
    return label->text() + u" | "_s + (button->isVisible() ? button->text() : QString());
}
} // namespace

// QTest runs init before and cleanup after each slot and each data row, so every case gets a fresh
// environment, server and App.
class PlatformUpdateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestEnvironment> env_;
    // Built only in startHome, so the scripted answers a test sets up beforehand are already in
    // place for the App's first requests.
    std::unique_ptr<App> app_;

    // The demo service of the current environment. It records requests and serves scripted answers
    // in place of its default ones.
    DevServer& server() { return env_->server(); }

    // The facility account's home screen; the update bar has had the service's answer.
    bool startHome(Language language = Language::ENGLISH) {
        // The login has to be stored before the App is constructed so that the App opens on the
        // home route, which the wait below expects.
        env_->storeLogin(kFacilityAccount);
        app_ = std::make_unique<App>(language);
        app_->resize(1280, 720);
        app_->show();
        // This waits for three things, for up to 10 seconds: the route is "/", the bar exists, and
        // the latest check was requested. A recorded request does not mean the answer has been
        // applied yet, so callers still poll barShows with QTRY. A timeout returns false, so
        // callers wrap the call in QVERIFY.
        return QTest::qWaitFor(
            [this] {
                return Router::instance().location() == u"/" &&
                       child<QWidget>(u"platformInfoUpdateBar"_s) &&
                       !server().requests(u"GET"_s, kLatestPath).isEmpty();
            },
            10000);
    }

    // The bar has a single button whose meaning follows the state: Download before the release is
    // fetched, and Install afterwards.
    void pressBarButton() {
        auto* button = child<QPushButton>(u"platformInfoUpdateButton"_s);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void init() {
        env_ = std::make_unique<ScreenTestEnvironment>();
        // Shortens the pause between download retries to 20 ms, so the failing-download cases do
        // not wait out real pauses.
        FileDownload::setRetryPauseForTesting(std::chrono::milliseconds(20));
    }

    void cleanup() {
        // The App is destroyed before the environment it talks to. The retry pause is then
        // restored with nullopt so that no test setting outlives its case.
        app_.reset();
        env_.reset();
        FileDownload::setRetryPauseForTesting(std::nullopt);
    }

    // What a crash in the middle of a release's download or unpacking left is gone after the next
    // start: the archive and its part beside the release folder and a partial unpacking; a
    // release folder whose swap was cut short is put back in place.
    void releaseLeftoversAreRemovedAtStart() {
        // The data folder is resolved before any App exists, so the leftovers below are planted
        // before the launcher's start can see them.
        const QString data = dataDir();
        const QString release = PlatformInfoStateNotifier::releaseDir(data);
        for (const QString& file :
             QStringList{data + u"/tovalin-base.zip.part"_s, data + u"/tovalin-base.zip"_s}) {
            QFile leftover(file);
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.write("partial");
        }
        // The partial unpacking gets a subfolder, so clearing it requires a recursive removal.
        QVERIFY(QDir().mkpath(release + u".partial/sub"_s));
        // Only release.old exists, holding the installer, with no release folder beside it. This
        // is a swap cut short, and the start must move it back into place.
        QVERIFY(QDir().mkpath(release + u".old"_s));
        QFile installer(release + u".old/TovalinBaseSetup.exe"_s);
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.close();

        // The removals are polled because they happen after start. The .old checks run without
        // waiting, so the restore must already be done by the time the other leftovers are gone.
        QVERIFY(startHome());
        QTRY_VERIFY(!QFile::exists(data + u"/tovalin-base.zip.part"_s));
        QTRY_VERIFY(!QFile::exists(data + u"/tovalin-base.zip"_s));
        QTRY_VERIFY(!QFile::exists(release + u".partial"_s));
        QVERIFY(!QFile::exists(release + u".old"_s));
        QVERIFY(QFile::exists(release + u"/TovalinBaseSetup.exe"_s));
    }

    void barFollowsTheOffer_data() {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("shown");
        // The 404 row scripts "nothing newer"; the other row keeps the demo service's default
        // offer of a release.
        QTest::newRow("nothing newer (404)") << false << u"hidden"_s;
        QTest::newRow("a release") << true << u"New version is released. | Download"_s;
    }

    void barFollowsTheOffer() {
        QFETCH(bool, offered);
        QFETCH(QString, shown);
        // A 404 with an error body must simply leave the bar hidden, not raise an alert.
        if (!offered) {
            ScriptedAnswer none;
            none.status = 404;
            none.body = R"({"error_code":"NOT_FOUND","message":"no newer release"})";
            server().setScriptedAnswer(u"GET"_s, kLatestPath, none);
        }
        QVERIFY(startHome());
        QTRY_COMPARE(barShows(), shown);
        // Asked once, with the running version without its leading zeros.
        const QList<RecordedRequest> asked = server().requests(u"GET"_s, kLatestPath);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().queryValues(u"version"_s), QStringList{u"3.1.2"_s});
    }

    // A check the service answers with an error is no news for staff: nothing is alerted, no bar
    // is shown, and the session's next reload of its account asks again.
    void failedCheckIsSilentAndAskedAgain() {
        // An error answer with a null error_code and a null display_message, for the launcher's
        // check to swallow.
        server().setScriptedAnswer(
            u"GET"_s, kLatestPath,
            ScriptedAnswer::json(
                500, {{"message", "DOWN"}, {"error_code", nullptr}, {"display_message", nullptr}}));
        QVERIFY(startHome());
        // This is a fixed wait because the test checks that something does not appear, and there
        // is no event to wait for.
        QTest::qWait(300);
        QCOMPARE(alertTexts(), QStringList());
        QCOMPARE(barShows(), u"hidden"_s);

        // Removing the script brings back the default offer. Running syncOnce to completion stands
        // in for the session's reload, and the request count of 2 shows the failed check was not
        // cached.
        server().removeScriptedAnswer(u"GET"_s, kLatestPath);
        TestSupport::runTask(updates().syncOnce());
        QTRY_COMPARE(barShows(), u"New version is released. | Download"_s);
        QCOMPARE(server().requests(u"GET"_s, kLatestPath).size(), 2);
        QCOMPARE(alertTexts(), QStringList());
    }

    void downloadRunsItsDotsAndInstallStartsTheSetUp() {
        // Slow enough for the dots to go round: the release takes about two seconds.
        const qint64 size = PackageBuilder::releaseArchive(u"3.2.0"_s).size();
        // Sets the scenario's slow_download to half the archive's size. The test relies on this to
        // make the download last long enough for several dot ticks.
        server().setScenario(
            server().scenario().patched(nlohmann::ordered_json{{"slow_download", size / 2}}));
        QVERIFY(startHome());
        QTRY_COMPARE(barShows(), u"New version is released. | Download"_s);
        QStringList indicators;
        // Connected before the press so that every state change during the download is seen. Only
        // non-empty values that differ from the last one recorded are kept, so states of ".", ".",
        // ".." record [".", ".."].
        connect(&updates(), &StateNotifierBase::changed, this, [&indicators] {
            const QString dots = updates().state().downloadIndicator;
            if (!dots.isEmpty() && (indicators.isEmpty() || indicators.last() != dots))
                indicators << dots;
        });
        pressBarButton();
        // While downloading, the button is hidden, so the text after " | " is empty and the label
        // starts with "Downloading".
        QTRY_COMPARE(barShows().section(u" | "_s, 1), QString());
        QVERIFY(barShows().startsWith(u"Downloading"_s));
        QTRY_COMPARE_WITH_TIMEOUT(barShows(), u"Download completed. | Install"_s, 15000);
        QVERIFY2(indicators.size() >= 5, qPrintable(indicators.join(u',')));
        // The dots grow from one to four and then start again at one, so the first five distinct
        // values must be exactly this round.
        const QStringList round = {u"."_s, u".."_s, u"..."_s, u"...."_s, u"."_s};
        QCOMPARE(indicators.mid(0, 5), round);
        // The dots stop with the download.
        const auto* dots = updates().findChild<QTimer*>(u"platformInfoDots"_s);
        QVERIFY(dots);
        QTRY_VERIFY(!dots->isActive());

        const QString release = PlatformInfoStateNotifier::releaseDir(dataDir());
        // On success binaryDir points at the release folder. The archive stays at archivePath at
        // its full size after unpacking.
        QCOMPARE(updates().state().binaryDir, std::optional<QString>(release));
        QCOMPARE(filesUnder(release),
                 (QStringList{u"README.txt"_s, u"TovalinBaseSetup.exe"_s, u"binary.zip"_s}));
        QCOMPARE(QFileInfo(PlatformInfoStateNotifier::archivePath(dataDir())).size(), size);

        // The set-up program runs by itself, with no arguments, and the launcher stays.
        pressBarButton();
        const QString arguments = release + u"/arguments.txt"_s;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arguments), 10000);
        QFile recorded(arguments);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        QCOMPARE(recorded.readAll(), QByteArray());
        // Once the set-up program has ended, the bar offers it again.
        QTRY_COMPARE(barShows(), u"Download completed. | Install"_s);
        QVERIFY(alertTexts().isEmpty());
    }

    // "Install" says that the installer started and is not offered again until the installer
    // has ended or could not start.
    void installShowsTheInstallerUntilItEnds_data() {
        // starts chooses whether the script gets the executable bit. running is the bar text while
        // the installer runs, which stays empty in the row where it cannot start. after is the
        // text once it is over.
        QTest::addColumn<Language>("language");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("after");
        QTest::newRow("runs, then ends") << Language::ENGLISH << true << u"Installer started | "_s
                                         << u"Download completed. | Install"_s;
        // The same flow in Japanese. The bar texts the test body builds come from S::current(), so
        // they follow the App's language.
        QTest::newRow("runs, then ends, in Japanese")
            << Language::JAPANESE << true << u"インストーラーを起動しました | "_s
            << u"ダウンロードが完了しました。 | インストール"_s;
        QTest::newRow("cannot start")
            << Language::ENGLISH << false << QString() << u"Download completed. | Install"_s;
    }

    void installShowsTheInstallerUntilItEnds() {
        QFETCH(Language, language);
        QFETCH(bool, starts);
        QFETCH(QString, running);
        QFETCH(QString, after);
        // A set-up program that marks its start and runs until the test lets it end; without the
        // executable bit it cannot start at all.
        // It also ends when its folder goes away, so a failed run leaves no process behind.
        const QByteArray setUp =
            "#!/bin/sh\n"
            "here=$(dirname \"$0\")\n"
            ": > \"$here/started\"\n"
            "while [ ! -e \"$here/finish\" ] && [ -d \"$here\" ]; do sleep 0.05; done\n";
        ScriptedAnswer answer;
        answer.contentType = "application/zip";
        // File mode 0755 lets the script run, while 0644 makes the launch fail. README.txt only
        // gives the archive a second entry.
        answer.body = PackageBuilder::zip(
            {{u"TovalinBaseSetup.exe"_s, setUp, starts ? 0755 : 0644}, {u"README.txt"_s, "3.2.0"}});
        server().setScriptedAnswer(u"GET"_s, kReleasePath, answer);
        QVERIFY(startHome(language));
        // Read after startHome, so the strings are in the language the App was started with.
        const S& s = S::current();
        const QString downloaded =
            s.text__platform_info_download_finished() + u" | "_s + s.button__install();
        QTRY_COMPARE(barShows(), s.text__platform_info_new_version_released() + u" | "_s +
                                     s.button__download());
        pressBarButton();
        QTRY_COMPARE_WITH_TIMEOUT(barShows(), downloaded, 10000);
        const QString release = PlatformInfoStateNotifier::releaseDir(dataDir());
        // Whatever happens below, the set-up program is let go at the end.
        const auto finish = qScopeGuard([release] {
            QFile file(release + u"/finish"_s);
            if (file.open(QIODevice::WriteOnly))
                file.close();
        });

        pressBarButton();
        if (starts) {
            // "started" proves the script is running before the bar is compared, so the running
            // text is checked while the installer is surely alive.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(release + u"/started"_s), 10000);
            // The installer still runs: nothing to press.
            QTRY_COMPARE(barShows(), running);
            QVERIFY(!child<QPushButton>(u"platformInfoUpdateButton"_s)->isVisible());
            QFile ended(release + u"/finish"_s);
            QVERIFY(ended.open(QIODevice::WriteOnly));
            ended.close();
            QVERIFY(alertTexts().isEmpty());
        } else {
            // An installer that cannot start raises exactly one alert, with this text, and the bar
            // then offers Install again.
            QTRY_COMPARE(alertTexts(), QStringList{s.error__installer_could_not_start()});
        }
        QTRY_COMPARE_WITH_TIMEOUT(barShows(), after, 10000);
    }

    void failedDownloadOffersTheDownloadAgain_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        // Three failures are covered. "500" is an error status on the release, "broken" is the
        // first half of a valid archive, and "http" is an offer of a plain-http URL on another
        // host.
        QTest::newRow("error status") << u"500"_s
                                      << u"The download was interrupted. Please check the network "
                                         "connection and try again."_s;
        QTest::newRow("broken archive")
            << u"broken"_s
            << u"The downloaded release is damaged or incomplete. Please try again later."_s;
        QTest::newRow("plain http from another host")
            << u"http"_s
            << u"The new version is offered from an insecure address and was not downloaded."_s;
    }

    void failedDownloadOffersTheDownloadAgain() {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        ScriptedAnswer answer;
        if (failure == u"500") {
            answer.status = 500;
            answer.body = R"({"message":"server error"})";
            server().setScriptedAnswer(u"GET"_s, kReleasePath, answer);
        } else if (failure == u"broken") {
            const QByteArray whole = PackageBuilder::releaseArchive(u"3.2.0"_s);
            answer.contentType = "application/zip";
            answer.body = whole.left(whole.size() / 2);
            server().setScriptedAnswer(u"GET"_s, kReleasePath, answer);
        } else {
            // Only the latest answer is replaced here, so the URL rule must reject the offer
            // before any download; the check at the end confirms the release path was never
            // requested.
            answer.body =
                R"({"id":4,"url":"http://downloads.example.test/TovalinBase-3.2.0.zip","version":"3.2.0"})";
            server().setScriptedAnswer(u"GET"_s, kLatestPath, answer);
        }
        QVERIFY(startHome());
        const QString release = PlatformInfoStateNotifier::releaseDir(dataDir());
        QTRY_COMPARE(barShows(), u"New version is released. | Download"_s);
        pressBarButton();
        // The alert is a fixed first line, then a newline, then the row's reason.
        QTRY_COMPARE_WITH_TIMEOUT(alertTexts(),
                                  QStringList{u"The new version of the launcher could not be "
                                              "downloaded.\n"_s +
                                              reason},
                                  10000);
        // After the failure the bar offers Download again, the dots stop, and no binaryDir is set.
        QCOMPARE(barShows(), u"New version is released. | Download"_s);
        const auto* dots = updates().findChild<QTimer*>(u"platformInfoDots"_s);
        QTRY_VERIFY(!dots->isActive());
        QCOMPARE(updates().state().binaryDir, std::nullopt);
        // Nothing is left behind: no release, no partial file or folder.
        const QStringList left = QDir(dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& name : left)
            QVERIFY2(!name.startsWith(u"tovalin-base"_s), qPrintable(name));
        QVERIFY(!QFileInfo::exists(release));
        if (failure == u"http")
            QVERIFY(server().requests(u"GET"_s, kReleasePath).isEmpty());
    }

    void hostileReleaseWritesNothingOutside() {
        // Hostile entries built from the first seeded game, with an executable set-up program
        // added alongside them.
        QList<PackageBuilder::File> files =
            PackageBuilder::hostileFiles(server().seed().games.first());
        files.append(
            {u"TovalinBaseSetup.exe"_s, PackageBuilder::programScript(u"set-up"_s, 0), 0755});
        ScriptedAnswer answer;
        answer.contentType = "application/zip";
        answer.body = PackageBuilder::zip(files);
        server().setScriptedAnswer(u"GET"_s, kReleasePath, answer);
        QVERIFY(startHome());
        // The catalogue's offline copy is written beside, as the home screen loads.
        QTRY_VERIFY(QFile::exists(OfflineCatalogue::path()));
        // The root is the data folder's parent, so files written beside the data folder are caught
        // as well.
        const QString root = QFileInfo(dataDir()).absolutePath();
        const QStringList before = filesUnder(root);
        QTRY_COMPARE(barShows(), u"New version is released. | Download"_s);
        pressBarButton();
        QTRY_COMPARE_WITH_TIMEOUT(barShows(), u"Download completed. | Install"_s, 10000);
        const QString release = PlatformInfoStateNotifier::releaseDir(dataDir());
        for (const QString& path : filesUnder(root)) {
            if (before.contains(path))
                continue;
            const QString absolute = root + u'/' + path;
            // Adding '/' to the prefix stops a sibling from passing. With a release of "/d/r", the
            // path "/d/r2/f" fails.
            QVERIFY2(absolute == release || absolute.startsWith(release + u'/'), qPrintable(path));
        }
        // A fixed absolute path outside the root, which the walk over the root cannot see.
        QVERIFY(!QFile::exists(u"/tmp/tovalin-escape.txt"_s));
        // The allowed entry is still unpacked despite the hostile ones around it.
        QVERIFY(QFile::exists(release + u"/TovalinBaseSetup.exe"_s));
    }

    void installerCommandIsDirect_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // `program` and the arguments with "<dir>" for the release folder.
        QTest::newRow("an msi first by name")
            << QStringList{u"Setup.exe"_s, u"Base 3.2.msi"_s} << u"msiexec"_s
            << QStringList{u"/i"_s, u"<dir>\\Base 3.2.msi"_s};
        // Setup.exe sorts before "TovalinBase 3.2.msi", so it wins here. In the row above, "Base
        // 3.2.msi" sorts first, so the first match by name is taken whatever its kind.
        QTest::newRow("a set-up program first by name")
            << QStringList{u"Setup.exe"_s, u"TovalinBase 3.2.msi"_s} << u"<dir>/Setup.exe"_s
            << QStringList{};
        QTest::newRow("set-up program") << QStringList{u"README.txt"_s, u"TovalinBaseSetup.exe"_s}
                                        << u"<dir>/TovalinBaseSetup.exe"_s << QStringList{};
        // Lowercase setup.exe and uppercase .MSI match neither name, so no command is made.
        QTest::newRow("names are case-sensitive")
            << QStringList{u"setup.exe"_s, u"TOVALIN.MSI"_s} << QString() << QStringList{};
        // The name with '&' stays one argument, since msiexec is started directly without a shell.
        QTest::newRow("a name a shell would read")
            << QStringList{u"a & calc.msi"_s} << u"msiexec"_s
            << QStringList{u"/i"_s, u"<dir>\\a & calc.msi"_s};
        QTest::newRow("nothing") << QStringList{u"README.txt"_s} << QString() << QStringList{};
    }

    void installerCommandIsDirect() {
        QFETCH(QStringList, files);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A folder with a matching name is no installer.
        QVERIFY(QDir(dir.path()).mkdir(u"folder.msi"_s));
        for (const QString& name : files) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // This is a static call, so no App is needed.
        const auto command = PlatformInfoStateNotifier::installerCommand(dir.path());
        if (program.isEmpty()) {
            QVERIFY(!command);
            return;
        }
        QVERIFY(command);
        const QString path = QDir(dir.path()).absolutePath();
        // The program keeps forward slashes, but msi arguments use backslashes. For a path of
        // "/tmp/x", the argument becomes "\tmp\x\Base 3.2.msi".
        const QString backslashed = QString(path).replace(u'/', u'\\');
        QCOMPARE(command->program, QString(program).replace(u"<dir>"_s, path));
        QStringList expected;
        for (const QString& argument : arguments)
            expected << QString(argument).replace(u"<dir>"_s, backslashed);
        QCOMPARE(command->arguments, expected);
    }

    void releaseUrlRule_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << u"production"_s << u"https://cdn.example.test/r.zip"_s << true;
        QTest::newRow("http in production")
            << u"production"_s << u"http://cdn.example.test/r.zip"_s << false;
        QTest::newRow("loopback http in production")
            << u"production"_s << u"http://127.0.0.1:8787/r.zip"_s << false;
        QTest::newRow("loopback http in local")
            << u"local"_s << u"http://127.0.0.1:8787/r.zip"_s << true;
        QTest::newRow("localhost http in local")
            << u"local"_s << u"http://localhost/r.zip"_s << true;
        QTest::newRow("other http in local")
            << u"local"_s << u"http://cdn.example.test/r.zip"_s << false;
        QTest::newRow("file") << u"local"_s << u"file:///tmp/r.zip"_s << false;
        QTest::newRow("ftp") << u"local"_s << u"ftp://127.0.0.1/r.zip"_s << false;
    }

    void releaseUrlRule() {
        QFETCH(QString, environment);
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        // This rewrites the APP_ENVIRONMENT line in the configuration text. It relies on that text
        // containing "APP_ENVIRONMENT=local"; otherwise the replace changes nothing.
        ApiTestEnvironment::configure(
            ApiTestEnvironment::configuration(env_->baseUrl())
                .replace(u"APP_ENVIRONMENT=local"_s, u"APP_ENVIRONMENT="_s + environment));
        bool passed = true;
        // A rejection shows up as a TovalinException, and any other exception type propagates out
        // of the test instead of counting as a rejection.
        try {
            PlatformInfoStateNotifier::checkReleaseUrl(QUrl(url));
        } catch (const TovalinException&) {
            passed = false;
        }
        QCOMPARE(passed, accepted);
    }
};

// Builds the application object and runs the slots. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(PlatformUpdateTest)
#include "platform_update_test.moc"
