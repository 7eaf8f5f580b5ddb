// The launcher's own update against the demo service running as a program of its own: the offered
// release is downloaded, unpacked and its installer started. In the Windows build the release
// holds the launcher's MSI, which Wine's msiexec installs; an unsigned installer is accepted only
// in the local environment. Elsewhere the release holds a set-up program that records its start.

#include "remote_service.h"

#include "data/api/api_client.h"
#include "data/app_context.h"
#include "data/binary_downloader.h"
#include "data/repository/platform_info_repository_impl.h"
#include "domain/exception/tovalin_exception.h"
#include "l10n/s.h"
#include "support/async.h"
#include "support/task_runner.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/platform_info_state_notifier.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int kFacilityAccount = 100;

#ifdef Q_OS_WIN
// The product code of the installed launcher of `version`, from the uninstall entries; empty for
// none.
QString installedProduct(const QString& version) {
    QSettings uninstall(
        u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"_s,
        QSettings::Registry64Format);
    for (const QString& code : uninstall.childGroups()) {
        if (uninstall.value(code + u"/DisplayName"_s).toString() == u"Tovalin BASE"_s &&
            uninstall.value(code + u"/DisplayVersion"_s).toString() == version)
            return code;
    }
    return {};
}
#endif
} // namespace

class RemoteUpdateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RemoteService> service_;
    std::unique_ptr<RemoteTestSession> session_;
    QList<std::exception_ptr> unhandled_;

private slots:
    void initTestCase() {
        QVERIFY_THROWS_NO_EXCEPTION(service_ = std::make_unique<RemoteService>());
    }

    void init() {
        session_ = std::make_unique<RemoteTestSession>(*service_);
        TestSupport::runTask(AppContext::setAuth(
            std::make_shared<const Auth>(Auth{service_->issueToken(kFacilityAccount)})));
        unhandled_.clear();
        Async::setFailureHandler([this](std::exception_ptr e) { unhandled_ << e; });
    }

    void cleanup() {
        Async::setFailureHandler({});
        session_.reset();
    }

    void installerOfTheOfferedRelease_data() {
        QTest::addColumn<QString>("environment");
        // Whether the installer starts: Windows checks its signature, elsewhere there is none.
        QTest::addColumn<bool>("startsOnWindows");
        QTest::newRow("local: unsigned, started") << u"local"_s << true;
        QTest::newRow("staging: unsigned, refused") << u"staging"_s << false;
    }
    void installerOfTheOfferedRelease() {
        QFETCH(QString, environment);
        QFETCH(bool, startsOnWindows);
        auto updates = StateNotifierBase::make<PlatformInfoStateNotifier>(
            std::make_shared<PlatformInfoRepositoryImpl>(),
            std::make_shared<BinaryDownloader>(ApiClient::network()), u"3.1.02"_s,
            [] { return true; });
        TestSupport::runTask(updates->sync());
        QVERIFY(updates->state().latest);
        TestSupport::runTask(updates->download(), 120000);
        const std::optional<QString> release = updates->state().binaryDir;
        QVERIFY(release);
        const auto command = PlatformInfoStateNotifier::installerCommand(*release);
        QVERIFY(command);

        // The environment decides only whether an unsigned installer may start.
        session_->setEnvironment(environment);
        std::exception_ptr thrown;
        try {
            TestSupport::runTask(updates->launchInstaller());
        } catch (...) {
            thrown = std::current_exception();
        }
#ifdef Q_OS_WIN
        QCOMPARE(command->program, u"msiexec"_s);
        if (startsOnWindows) {
            QVERIFY(!thrown);
            // msiexec is not waited for; the new version shows among the installed programs.
            QTRY_VERIFY_WITH_TIMEOUT(!installedProduct(u"3.2.0"_s).isEmpty(), 180000);
            // Removed again, so the next row starts from nothing installed.
            QCOMPARE(QProcess::execute(u"msiexec"_s, {u"/x"_s, command->arguments.at(1), u"/qn"_s}),
                     0);
            QCOMPARE(installedProduct(u"3.2.0"_s), QString());
        } else {
            QVERIFY(thrown);
            try {
                std::rethrow_exception(thrown);
            } catch (const TovalinException& e) {
                QCOMPARE(e.alertMessage(), S::current().error__installer_untrusted());
            }
            QTest::qWait(3000);
            QCOMPARE(installedProduct(u"3.2.0"_s), QString());
        }
#else
        Q_UNUSED(startsOnWindows);
        QVERIFY(!thrown);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(*release + u"/arguments.txt"_s), 20000);
#endif
        QVERIFY(unhandled_.isEmpty());
        updates->retire();
    }
};

QTEST_MAIN(RemoteUpdateTest)
#include "remote_update_test.moc"
