// The launch queue against the demo service running as a program of its own: games are
// downloaded and installed, then GO runs them one after another with exactly "path=" and
// "tkn=<token>", and a game that does not end is stopped with the helpers it started. In the
// Windows build the packages hold the Windows demo game, so this is the journey a facility's PC
// makes, run under Wine.

#include "remote_service.h"

#include "data/api/api_client.h"
#include "data/app_context.h"
#include "data/binary_downloader.h"
#include "data/repository/app_log_repository_impl.h"
#include "data/repository/body_part_repository_impl.h"
#include "data/repository/bookmark_repository_impl.h"
#include "data/repository/game_repository_impl.h"
#include "data/repository/move_repository_impl.h"
#include "data/repository/saved_game_binary_repository_impl.h"
#include "data/repository/sensor_repository_impl.h"
#include "data/repository/user_repository_impl.h"
#include "domain/exception/tovalin_exception.h"
#include "support/async.h"
#include "support/game_processes.h"
#include "support/task_runner.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/launch_reserved_game_list_notifier.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Account whose token init() issues and sets in AppContext; its user becomes the login in
// `login_`.
constexpr int kFacilityAccount = 100;
// Account the "switched-in player" row issues a token for and puts into `login_.temporaryAuth`.
constexpr int kPlayer = 201;
// Game ids of the service's packages; install() downloads them and the queue runs them in the
// order given.
constexpr qint64 kBalloonPop = 2;
constexpr qint64 kFruitPicker = 3;
// Exits with code 3.
constexpr qint64 kSnowballStack = 19;

// Gives the text a test compares with its `failure` column: empty when nothing was thrown, so a
// clean run matches an empty QString, and a marked message for any other exception, so a mismatch
// shows what came instead.
QString alertText(const std::exception_ptr& failure) {
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const TovalinException& e) {
        return e.alertMessage();
    } catch (const std::exception& e) {
        return u"not a TovalinException: "_s + QString::fromUtf8(e.what());
    }
}
} // namespace

// Each test gets a fresh session, login, repositories and catalogue from init(), and cleanup()
// retires the notifiers before it drops them.
class RemoteLaunchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RemoteService> service_;
    std::unique_ptr<RemoteTestSession> session_;
    // The facility account's login in AppContext; its token is what the games must receive unless
    // a player is switched in.
    AuthPtr storedLogin_;
    // Read through the hooks at each call, so a player set in it before the queue is made is the
    // login the queue uses.
    LoginUserState login_;
    std::shared_ptr<BookmarkRepositoryImpl> bookmarks_;
    std::shared_ptr<SavedGameBinaryRepositoryImpl> records_;
    std::shared_ptr<GameListNotifier> catalogue_;
    std::shared_ptr<LaunchReservedGameListNotifier> queue_;
    // Failures of detached tasks, gathered by the handler init() installs; every test ends by
    // requiring it empty.
    QList<std::exception_ptr> unhandled_;

    // Runs the folder lookup to completion on every call; installationPath() builds a game's
    // folder from it.
    QString folder() { return TestSupport::runTask(GameListNotifier::documentDir()); }

    // Waits up to 60 s for the catalogue to report the download ended, then builds a record the
    // same way the launcher would to check that a program is found in the installed folder.
    void install(qint64 gameId) {
        QSignalSpy ended(catalogue_.get(), &GameListNotifier::downloadEnded);
        Async::startDetached(catalogue_->downloadBinary(gameId));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
        QVERIFY2(unhandled_.isEmpty(), qPrintable(alertText(unhandled_.value(0))));
        SavedGameBinary record;
        record.id = gameId;
        record.binaryPath = GameListNotifier::installationPath(folder(), gameId);
        QVERIFY2(record.exeFile(), qPrintable(u"no program for game "_s + QString::number(gameId)));
    }

    // The launch queue of the login in `login_`, holding `gameIds`.
    bool createQueue(const QList<qint64>& gameIds) {
        // The hooks read `login_` and the catalogue's state each time they are called, not once at
        // creation.
        LaunchQueueHooks hooks;
        hooks.loginState = [this] { return login_; };
        hooks.gameListState = [this] { return catalogue_->state(); };
        queue_ = StateNotifierBase::make<LaunchReservedGameListNotifier>(std::move(hooks),
                                                                         bookmarks_, records_);
        // Loads first, then saves: the ids are written only once the queue's bookmark is in its
        // state; if it never arrives, the caller's QVERIFY fails.
        if (!QTest::qWaitFor([this] { return queue_->state().bookmark.has_value(); }))
            return false;
        TestSupport::runTask(queue_->saveBookmark(gameIds));
        return true;
    }

    // The demo game writes its command line to arguments.txt in its folder; the tests take an
    // absent file to mean the game never ran.
    std::optional<QByteArray> argumentsOf(qint64 gameId) {
        QFile file(GameListNotifier::installationPath(folder(), gameId) + u"/arguments.txt"_s);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

private slots:
    // One service serves every test; if it cannot be started, the whole case fails here.
    void initTestCase() {
        QVERIFY_THROWS_NO_EXCEPTION(service_ = std::make_unique<RemoteService>());
    }

    // Order matters: the login goes into AppContext before me() so that call carries its token,
    // and the failure handler is set before the catalogue starts work that could fail detached.
    void init() {
        session_ = std::make_unique<RemoteTestSession>(*service_);
        storedLogin_ = std::make_shared<const Auth>(Auth{service_->issueToken(kFacilityAccount)});
        TestSupport::runTask(AppContext::setAuth(storedLogin_));
        login_ = {};
        login_.user = TestSupport::runTask(UserRepositoryImpl().me());
        bookmarks_ = std::make_shared<BookmarkRepositoryImpl>();
        records_ = std::make_shared<SavedGameBinaryRepositoryImpl>();
        unhandled_.clear();
        Async::setFailureHandler([this](std::exception_ptr e) { unhandled_ << e; });

        bool reconciled = false;
        GameListHooks hooks;
        hooks.loginState = [this] { return login_; };
        hooks.syncLaunchQueue = [&reconciled] { reconciled = true; };
        catalogue_ = StateNotifierBase::make<GameListNotifier>(
            std::move(hooks), std::make_shared<AppLogRepositoryImpl>(), bookmarks_,
            std::make_shared<GameRepositoryImpl>(), std::make_shared<SensorRepositoryImpl>(),
            std::make_shared<MoveRepositoryImpl>(), std::make_shared<BodyPartRepositoryImpl>(),
            records_, std::make_shared<BinaryDownloader>(ApiClient::network()));
        // The catalogue counts as ready once it has called syncLaunchQueue, within 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(reconciled, 30000);
    }

    // Notifiers are retired before they are released, and the failure handler is cleared before
    // the session ends.
    void cleanup() {
        if (queue_)
            queue_->retire();
        if (catalogue_)
            catalogue_->retire();
        queue_.reset();
        catalogue_.reset();
        Async::setFailureHandler({});
        session_.reset();
    }

    void queueRunsWithTheLoginOnTheCommandLine_data() {
        QTest::addColumn<QList<qint64>>("queue");
        QTest::addColumn<bool>("asPlayer");
        QTest::addColumn<QList<qint64>>("ran");
        QTest::addColumn<QString>("failure");
        const QList<qint64> pair{kBalloonPop, kFruitPicker};
        QTest::newRow("all run") << pair << false << pair << QString();
        QTest::newRow("the switched-in player's login") << pair << true << pair << QString();
        // The failing game is first, so the game after it must not run: `ran` holds only
        // kSnowballStack.
        QTest::newRow("an error code ends the run")
            << QList<qint64>{kSnowballStack, kBalloonPop} << false << QList<qint64>{kSnowballStack}
            << u"Process terminated with an error. Error code: 3"_s;
    }
    void queueRunsWithTheLoginOnTheCommandLine() {
        QFETCH(QList<qint64>, queue);
        QFETCH(bool, asPlayer);
        QFETCH(QList<qint64>, ran);
        QFETCH(QString, failure);
        for (const qint64 gameId : queue)
            install(gameId);

        // With asPlayer, the expected token becomes one issued for kPlayer and set as the
        // temporary login, instead of the stored one.
        QString token = storedLogin_->token;
        if (asPlayer) {
            token = service_->issueToken(kPlayer);
            login_.temporaryAuth = TemporaryAuth{};
            login_.temporaryAuth->auth = std::make_shared<const Auth>(Auth{token});
            login_.temporaryAuth->appUserId = kPlayer;
        }
        QVERIFY(createQueue(queue));

        std::exception_ptr thrown;
        try {
            TestSupport::runTask(queue_->runGames(), 120000);
        } catch (...) {
            thrown = std::current_exception();
        }
        QCOMPARE(alertText(thrown), failure);
        for (const qint64 gameId : queue) {
            const auto arguments = argumentsOf(gameId);
            QCOMPARE(arguments.has_value(), ran.contains(gameId));
            if (arguments)
                QCOMPARE(*arguments, "path=\ntkn=" + token.toUtf8() + '\n');
        }
        QVERIFY(unhandled_.isEmpty());
    }

    // A game that does not end: the overlay's stop ends it with everything it started, and the
    // rest of the queue is not started.
    void stoppedGameEndsWithItsHelpers_data() {
        QTest::addColumn<QList<qint64>>("queue");
        QTest::addColumn<QString>("failure");
        QTest::newRow("first of two") << QList<qint64>{kBalloonPop, kFruitPicker}
                                      << u"The game was stopped; the remaining games were not "
                                         u"started."_s;
        QTest::newRow("the last") << QList<qint64>{kBalloonPop} << u"The game was stopped."_s;
    }
    void stoppedGameEndsWithItsHelpers() {
        QFETCH(QList<qint64>, queue);
        QFETCH(QString, failure);
        for (const qint64 gameId : queue)
            install(gameId);
        QVERIFY(createQueue(queue));
        SavedGameBinary record;
        record.id = kBalloonPop;
        record.binaryPath = GameListNotifier::installationPath(folder(), kBalloonPop);
        // The program path and the seconds value together pick out this test's game processes when
        // counting live ones.
        const QString program = record.exeFile().value_or(QString());

        // Long enough never to end by itself during the test; and a figure no other process
        // waits for.
        const QByteArray seconds = "86399.25";
        qputenv("TOVALIN_DEMO_GAME_SECONDS", seconds);
        // Unsets the variable however the test ends, including a failed QVERIFY.
        const auto unset = qScopeGuard([] { qunsetenv("TOVALIN_DEMO_GAME_SECONDS"); });
        // Held rather than awaited here; the QTRY loops below spin the event loop while it runs,
        // and runTask waits for it after the stop.
        QCoro::Task<void> run = queue_->runGames();
        const RunningGame first{kBalloonPop, u"Balloon Pop"_s, 1, int(queue.size())};
        QTRY_COMPARE_WITH_TIMEOUT(queue_->state().running, std::optional<RunningGame>(first),
                                  30000);
#ifdef Q_OS_WIN
        const int whileRunning = 2;
#else
        const int whileRunning = 1;
#endif
        // Waiting for the platform's count means the game and whatever it started are up before
        // the stop is sent.
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::liveGameProcesses(program, seconds), whileRunning,
                                  30000);

        queue_->stopRunningGame();
        std::exception_ptr thrown;
        try {
            TestSupport::runTask(std::move(run), 30000);
        } catch (...) {
            thrown = std::current_exception();
        }
        QCOMPARE(alertText(thrown), failure);
        // Zero within 10 s means the stop ended the game together with the processes it started.
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::liveGameProcesses(program, seconds), 0, 10000);
        QCOMPARE(queue_->state().running, std::nullopt);
        // Stopping leaves the saved queue as it was.
        QCOMPARE(queue_->state().bookmark->gameIds, queue);
        // The game after the stopped one never wrote its arguments, so it was never started.
        if (queue.size() > 1)
            QVERIFY(!argumentsOf(queue[1]));
        QVERIFY(unhandled_.isEmpty());
    }
};

QTEST_MAIN(RemoteLaunchTest)
#include "remote_launch_test.moc"
