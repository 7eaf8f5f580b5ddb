// The launch queue against the demo service, with real installed demo games: queueing and
// reordering, the stored bookmark, running the queued programs with the login token, and the
// queue following the player the session switches to.

#include "api_test_environment.h"

#include "data/api/api_client.h"
#include "data/app_context.h"
#include "data/app_storage.h"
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
#include "providers.h"
#include "support/async.h"
#include "support/task_runner.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/launch_reserved_game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// Drives a LaunchReservedGameListNotifier against the test service and real installed programs,
// with a GameListNotifier catalogue beside it. Each slot gets a fresh environment and stored
// facility login from init. Tests then call createCatalogue, which waits for the catalogue's first
// reconciliation, before install downloads programs; only after that does createQueue build the
// queue and wait for its bookmark. The queue reads login and catalogue state through hooks at call
// time, so tests steer it by changing login_. Recording wrappers around the real repositories
// count saves and removals. Failures are caught as exception_ptr and compared as alert text, and
// background failures collected through the async failure handler must stay empty.
constexpr int kFacilityAccount = 100;
// Player account id, used for switched-in logins; queueFollowsTheSwitchedPlayer stores a bookmark
// of its own under it.
constexpr int kPlayer = 201;
// Seed games: small packages, open to the facility's plan.
constexpr qint64 kBalloonPop = 2;
// Installed only in some rows; queueingRules leaves it uninstalled to check that reserving it is
// refused.
constexpr qint64 kFruitPicker = 3;
// Exits with code 3.
constexpr qint64 kSnowballStack = 19;
// Open to the premium plan only; the facility account holds the other one.
constexpr qint64 kBalanceBoat = 7;

// The real store underneath; remembers what was asked of it, at the moment it was asked.
class RecordingBookmarks : public BookmarkRepository {
public:
    // Passes straight through; only saves and removals are recorded.
    QCoro::Task<Bookmark> findOrCreateByAppUserId(qint64 appUserId) override {
        return store_.findOrCreateByAppUserId(appUserId);
    }
    // Appends before the store's task is awaited, so queueingRules can compare saved.last() right
    // after reorder returns, while storage itself is only waited for.
    QCoro::Task<void> save(qint64 appUserId, QList<qint64> gameIds) override {
        saved.append(gameIds);
        return store_.save(appUserId, gameIds);
    }

    // One entry per save call, in call order; tests compare its size to prove that refused
    // requests wrote nothing.
    QList<QList<qint64>> saved;

private:
    // A default-constructed real repository, so its writes land in the same storage that stored()
    // reads with a separate instance.
    BookmarkRepositoryImpl store_;
};

// Wraps the real saved-binary repository and records only the ids passed to remove; every other
// call delegates unchanged.
class RecordingRecords : public SavedGameBinaryRepository {
public:
    QCoro::Task<std::optional<SavedGameBinary>> findByGameId(qint64 gameId) override {
        return store_.findByGameId(gameId);
    }
    QCoro::Task<QList<SavedGameBinary>> findByGameIds(QList<qint64> gameIds) override {
        return store_.findByGameIds(gameIds);
    }
    QCoro::Task<QSet<qint64>> recordedGameIds() override { return store_.recordedGameIds(); }
    QCoro::Task<void> save(SavedGameBinary record) override { return store_.save(record); }
    // Records the id before delegating; runGamesOneAfterAnother clears the list just before
    // runGames, so only removals made by the run are compared.
    QCoro::Task<void> remove(qint64 gameId) override {
        removed.append(gameId);
        return store_.remove(gameId);
    }

    // Game ids in removal order, duplicates kept.
    QList<qint64> removed;

private:
    // Real repository underneath, so findByGameId after a removal shows what storage really holds.
    SavedGameBinaryRepositoryImpl store_;
};

// Runs the task to completion and hands back whatever it threw, or null on success, so a check can
// compare the failure instead of the exception ending the test function.
std::exception_ptr failureOf(QCoro::Task<void> task) {
    try {
        TestSupport::runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// What the alert of a failure shows; empty for none.
QString alertText(std::exception_ptr failure) {
    // A null pointer means the task succeeded, and it compares equal to an empty expected alert.
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const ValidationException& e) {
        return e.message().value_or(u"<no message>"_s);
    } catch (const TovalinException& e) {
        return e.alertMessage();
    } catch (const std::exception& e) {
        // Any other exception gets a prefixed text, so a test expecting an alert fails and shows
        // what was thrown instead of letting it escape.
        return u"not a TovalinException: "_s + QString::fromUtf8(e.what());
    }
}

// Every text a failure carries into logs and alerts.
QString allTexts(std::exception_ptr failure) {
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const TovalinException& e) {
        // Joins toString, what() and alertMessage with newlines, so one contains() check covers
        // all three for a leaked token.
        return e.toString() + u'\n' + QString::fromUtf8(e.what()) + u'\n' + e.alertMessage();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}
} // namespace

// Fixture for the queue tests; the members are built in order by init and the helpers, and torn
// down by cleanup.
class LaunchReservedGameListNotifierTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    // The facility login stored in init; its token is what queued games must receive and what no
    // failure text may contain.
    AuthPtr storedLogin_;
    // Read by both notifiers' loginState hooks at every call, so assigning to it changes what they
    // see without rebuilding them.
    LoginUserState login_;
    std::shared_ptr<RecordingBookmarks> bookmarks_;
    std::shared_ptr<RecordingRecords> records_;
    std::shared_ptr<GameListNotifier> catalogue_;
    std::shared_ptr<LaunchReservedGameListNotifier> queue_;
    QList<std::exception_ptr> unhandled_;
    // Set by the catalogue's syncLaunchQueue hook and reset in init, so each test waits for its
    // own catalogue's reconciliation.
    bool catalogueReconciled_ = false;

    // Installations live under this folder, one per game id, as installationPath builds them.
    QString folder() { return TestSupport::runTask(GameListNotifier::documentDir()); }

    // The catalogue of the logged-in facility account, loaded and reconciled.
    void createCatalogue() {
        GameListHooks hooks;
        hooks.loginState = [this] { return login_; };
        hooks.syncLaunchQueue = [this] { catalogueReconciled_ = true; };
        catalogue_ = makeGameListNotifier(std::move(hooks), bookmarks_, records_);
        // Waits for the catalogue to reach its launch-queue reconciliation, so its game list is
        // loaded before install or game() reads it.
        QTRY_VERIFY(catalogueReconciled_);
    }

    void install(qint64 gameId) {
        // The spy must exist before the download starts, or a download that ends quickly would
        // never be seen.
        QSignalSpy ended(catalogue_.get(), &GameListNotifier::downloadEnded);
        Async::startDetached(catalogue_->downloadBinary(gameId));
        // Waits up to 20 seconds for the download to end, then requires a program at the
        // installation path, naming the game if there is none.
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 20000);
        QVERIFY2(program(gameId), qPrintable(u"game "_s + QString::number(gameId)));
    }

    // The queue of the login in `login_`, its bookmark loaded when there is a user.
    void createQueue() {
        LaunchQueueHooks hooks;
        hooks.loginState = [this] { return login_; };
        // With no catalogue built, the queue sees an empty game list instead of dereferencing
        // null.
        hooks.gameListState = [this] { return catalogue_ ? catalogue_->state() : GameListState{}; };
        // Forwarded to the catalogue, so a removal the queue makes shows in the catalogue's state
        // at once, as runGamesOneAfterAnother checks.
        hooks.installationRemoved = [this](qint64 gameId) {
            if (catalogue_)
                catalogue_->forgetInstallation(gameId);
        };
        queue_ = StateNotifierBase::make<LaunchReservedGameListNotifier>(std::move(hooks),
                                                                         bookmarks_, records_);
        // Without a user no bookmark is loaded, so waiting for one would only time out.
        if (login_.user)
            QTRY_VERIFY(queue_->state().bookmark.has_value());
    }

    // Looks the id up in the catalogue's current list; an id it lacks throws out_of_range, which
    // fails the test.
    Game game(qint64 gameId) {
        for (const Game& game : catalogue_->state().games) {
            if (game.id == gameId)
                return game;
        }
        throw std::out_of_range("no such game");
    }

    std::optional<QString> program(qint64 gameId) {
        // A throwaway record pointing at the installation folder, used only to ask exeFile where
        // the program would be; an empty result means no program was found.
        SavedGameBinary record;
        record.id = gameId;
        record.binaryPath = GameListNotifier::installationPath(folder(), gameId);
        return record.exeFile();
    }

    // What the game's program wrote of its arguments; none when it never ran.
    std::optional<QByteArray> argumentsOf(qint64 gameId) {
        QFile file(GameListNotifier::installationPath(folder(), gameId) + u"/arguments.txt"_s);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    QList<qint64> queued() {
        // An empty list while no bookmark is loaded, so early comparisons fail instead of
        // dereferencing an empty optional.
        return queue_->state().bookmark ? queue_->state().bookmark->gameIds : QList<qint64>{};
    }
    QList<qint64> stored(qint64 userId) {
        // Reads with its own repository instance, so it shows what reached storage rather than the
        // queue's in-memory state.
        return TestSupport::runTask(BookmarkRepositoryImpl().findOrCreateByAppUserId(userId))
            .gameIds;
    }

private slots:
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        storedLogin_ = env_->storeLogin(kFacilityAccount);
        // Cleared first, so no user or temporary auth from the previous slot survives.
        login_ = {};
        // The user is fetched from the service under the login just stored, as the queue's hooks
        // expect a real user.
        login_.user = TestSupport::runTask(UserRepositoryImpl().me());
        bookmarks_ = std::make_shared<RecordingBookmarks>();
        records_ = std::make_shared<RecordingRecords>();
        catalogueReconciled_ = false;
        unhandled_.clear();
        // Collects failures from detached tasks; each test that ends with unhandled_.isEmpty()
        // relies on this capture.
        Async::setFailureHandler([this](std::exception_ptr e) { unhandled_ << e; });
    }

    // Retires both holders before dropping them and the environment, then clears the global
    // Providers that queueFollowsTheSwitchedPlayer installs.
    void cleanup() {
        if (queue_)
            queue_->retire();
        if (catalogue_)
            catalogue_->retire();
        queue_.reset();
        catalogue_.reset();
        Providers::setInstance(nullptr);
        env_.reset();
    }

    // Runs reorderGameIds on a bare state with queue {5, 7, 9}; failing rows expect out_of_range.
    void reorderGameIds_data() {
        QTest::addColumn<bool>("hasBookmark");
        QTest::addColumn<int>("oldPosition");
        QTest::addColumn<int>("newPosition");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<bool>("fails");
        const QList<qint64> none;
        // newPosition counts slots between the original entries, 0 to size: moving 5 from 0 to
        // slot 2 lands it before 9, giving {7, 5, 9}, and slot 3 is the end, giving {7, 9, 5}.
        QTest::newRow("first to the end") << true << 0 << 3 << QList<qint64>{7, 9, 5} << false;
        QTest::newRow("first before the last") << true << 0 << 2 << QList<qint64>{7, 5, 9} << false;
        QTest::newRow("last to the front") << true << 2 << 0 << QList<qint64>{9, 5, 7} << false;
        QTest::newRow("old position past the end") << true << 3 << 0 << none << true;
        // Slot 4 is past the end of a three-entry list, so it fails, as do an old position equal
        // to the size and any negative position.
        QTest::newRow("new position past the end") << true << 0 << 4 << none << true;
        QTest::newRow("negative position") << true << -1 << 0 << none << true;
        // Without a bookmark, any positions fail, even 0 to 0.
        QTest::newRow("no bookmark") << false << 0 << 0 << none << true;
    }
    void reorderGameIds() {
        QFETCH(bool, hasBookmark);
        QFETCH(int, oldPosition);
        QFETCH(int, newPosition);
        QFETCH(QList<qint64>, expected);
        QFETCH(bool, fails);
        LaunchReservedGameListState state;
        if (hasBookmark)
            state.bookmark = Bookmark{.appUserId = 12, .gameIds = {5, 7, 9}};
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                                     state.reorderGameIds(oldPosition, newPosition));
            return;
        }
        // reorderGameIds returns a new state; the original keeps {5, 7, 9}, as the next checks
        // show, and the app user id 12 is carried over.
        const LaunchReservedGameListState next = state.reorderGameIds(oldPosition, newPosition);
        QCOMPARE(next.bookmark, std::optional<Bookmark>(Bookmark{12, expected}));
        QCOMPARE(state.bookmark->gameIds, (QList<qint64>{5, 7, 9}));
    }

    void queueingRules() {
        createCatalogue();
        install(kBalloonPop);
        install(kSnowballStack);
        install(kBalanceBoat);
        createQueue();
        // A fresh bookmark for the facility account starts empty.
        QCOMPARE(queue_->state().bookmark, std::optional<Bookmark>(Bookmark{kFacilityAccount, {}}));

        TestSupport::runTask(queue_->reserveLaunchGame(game(kBalloonPop)));
        QTRY_COMPARE(queued(), QList<qint64>{kBalloonPop});
        TestSupport::runTask(queue_->reserveLaunchGame(game(kSnowballStack)));
        QTRY_COMPARE(queued(), (QList<qint64>{kBalloonPop, kSnowballStack}));
        // Queued again: moved to the end.
        TestSupport::runTask(queue_->reserveLaunchGame(game(kBalloonPop)));
        QTRY_COMPARE(queued(), (QList<qint64>{kSnowballStack, kBalloonPop}));
        // One save for each accepted reservation, the move to the end included.
        QCOMPARE(bookmarks_->saved.size(), 3);

        // Closed by the plan although installed; not installed; still downloading.
        TestSupport::runTask(queue_->reserveLaunchGame(game(kBalanceBoat)));
        TestSupport::runTask(queue_->reserveLaunchGame(game(kFruitPicker)));
        // Reserved again while a download of it has just been started without waiting; the
        // download is then cancelled and the test waits for the catalogue state to settle.
        Async::startDetached(catalogue_->downloadBinary(kFruitPicker));
        QVERIFY(catalogue_->state().canStartDownload(kFruitPicker));
        TestSupport::runTask(queue_->reserveLaunchGame(game(kFruitPicker)));
        // None of the three refused reservations saved anything.
        QCOMPARE(bookmarks_->saved.size(), 3);
        catalogue_->cancelDownload(kFruitPicker);
        QTRY_VERIFY(!catalogue_->state().canStartDownload(kFruitPicker));

        // The stored form, under the player's key.
        const auto text = TestSupport::runTask(
            AppStorage::read(u"bookmark."_s + QString::number(kFacilityAccount)));
        QCOMPARE(text, std::optional<QString>(u"{\"app_user_id\":100,\"game_ids\":[19,2]}"_s));

        // A reordering shows at once, then is stored.
        TestSupport::runTask(queue_->reorder(0, 2));
        QCOMPARE(queued(), (QList<qint64>{kBalloonPop, kSnowballStack}));
        QCOMPARE(bookmarks_->saved.last(), (QList<qint64>{kBalloonPop, kSnowballStack}));
        QTRY_COMPARE(stored(kFacilityAccount), (QList<qint64>{kBalloonPop, kSnowballStack}));
        // With two entries, old position 2 is past the end, and out_of_range comes through the
        // task.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, TestSupport::runTask(queue_->reorder(2, 0)));

        // Deleting removes the id from both the shown queue and storage.
        TestSupport::runTask(queue_->deleteReserved(kBalloonPop));
        QTRY_COMPARE(queued(), QList<qint64>{kSnowballStack});
        QTRY_COMPARE(stored(kFacilityAccount), QList<qint64>{kSnowballStack});

        // Nobody logged in: queueing and reordering are refused, the rest does nothing.
        login_.user = nullptr;
        // Baseline for proving that nothing below saves.
        const qsizetype saves = bookmarks_->saved.size();
        QCOMPARE(alertText(failureOf(queue_->reserveLaunchGame(game(kBalloonPop)))),
                 u"Login is required."_s);
        QCOMPARE(alertText(failureOf(queue_->reorder(0, 0))), u"Login is required."_s);
        // Deleting and saving without a user neither throw nor save, and the queue still shows
        // {19}.
        TestSupport::runTask(queue_->deleteReserved(kSnowballStack));
        TestSupport::runTask(queue_->saveBookmark({}));
        QCOMPARE(bookmarks_->saved.size(), saves);
        QCOMPARE(queued(), QList<qint64>{kSnowballStack});
        QVERIFY(unhandled_.isEmpty());
    }

    // Each row installs some games, queues others, optionally alters the first queued game, then
    // expects which games ran, the alert text and which records were removed.
    void runGamesOneAfterAnother_data() {
        QTest::addColumn<QList<qint64>>("installed");
        QTest::addColumn<QList<qint64>>("queue");
        // What is done to the first queued game's installation before the run.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QList<qint64>>("ran");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QList<qint64>>("removedRecords");
        const QList<qint64> none;
        const QList<qint64> pair{kBalloonPop, kFruitPicker};
        QTest::newRow("all run") << pair << pair << QString() << pair << QString() << none;
        // SnowballStack exits with code 3: BalloonPop and SnowballStack ran, FruitPicker never
        // started, and the alert carries the code.
        QTest::newRow("an error code ends the run")
            << QList<qint64>{kBalloonPop, kSnowballStack, kFruitPicker}
            << QList<qint64>{kBalloonPop, kSnowballStack, kFruitPicker} << QString()
            << QList<qint64>{kBalloonPop, kSnowballStack}
            << u"Process terminated with an error. Error code: 3"_s << none;
        // The first queued game is not installed: nothing runs, not even the installed BalloonPop
        // behind it.
        QTest::newRow("first game not installed")
            << QList<qint64>{kBalloonPop} << QList<qint64>{kFruitPicker, kBalloonPop} << QString()
            << none << u"Please download the game"_s << none;
        // Execute permission is dropped, so the start fails and only that game's record is
        // removed.
        QTest::newRow("program cannot start")
            << pair << pair << u"not executable"_s << none
            << u"Failed to launch app. Please download again.。"_s << QList<qint64>{kBalloonPop};
        // The program is replaced by a script that kills itself with SIGKILL, whose signal number
        // 9 shows as the error code.
        QTest::newRow("program crashes")
            << pair << pair << u"crashes"_s << none
            << u"Process terminated with an error. Error code: 9"_s << none;
        // Without a program file the game is skipped without an alert, and the next one runs.
        QTest::newRow("no program: skipped")
            << pair << pair << u"no program"_s << QList<qint64>{kFruitPicker} << QString() << none;
        // A holder retired before the run starts nothing and raises nothing.
        QTest::newRow("replaced holder starts nothing")
            << pair << pair << u"retired"_s << none << QString() << none;
    }
    void runGamesOneAfterAnother() {
        QFETCH(QList<qint64>, installed);
        QFETCH(QList<qint64>, queue);
        QFETCH(QString, fixture);
        QFETCH(QList<qint64>, ran);
        QFETCH(QString, failure);
        QFETCH(QList<qint64>, removedRecords);
        createCatalogue();
        for (const qint64 gameId : installed)
            install(gameId);
        createQueue();
        // saveBookmark sets the queue as given, without the reservation checks, so a game that is
        // not installed can be queued.
        TestSupport::runTask(queue_->saveBookmark(queue));
        QCOMPARE(queued(), queue);

        // The first queued game is installed in every row with a fixture.
        const QString first = program(queue.first()).value_or(QString());
        if (fixture == u"not executable"_s) {
            // Owner read and write only: no execute bit is left.
            QVERIFY(QFile::setPermissions(first, QFile::ReadOwner | QFile::WriteOwner));
        } else if (fixture == u"crashes"_s) {
            QFile script(first);
            QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Overwrites the installed program in place with a shell script that kills its own
            // process.
            script.write("#!/bin/sh\nkill -KILL $$\n");
        } else if (fixture == u"no program"_s) {
            QVERIFY(QFile::remove(first));
        } else if (fixture == u"retired"_s) {
            queue_->retire();
        }
        // Cleared here so earlier installs cannot count; only removals made during the run are
        // compared.
        records_->removed.clear();

        const std::exception_ptr thrown = failureOf(queue_->runGames());
        QCOMPARE(alertText(thrown), failure);
        // The login token must appear in no failure text at all.
        QVERIFY(!allTexts(thrown).contains(storedLogin_->token));
        // A program that ran writes an empty path line and a line with the stored login's token.
        const QByteArray expected = "path=\ntkn=" + storedLogin_->token.toUtf8() + '\n';
        for (const qint64 gameId : installed) {
            const auto arguments = argumentsOf(gameId);
            // A game has an arguments file exactly when the row lists it as run.
            QCOMPARE(arguments.has_value(), ran.contains(gameId));
            if (arguments)
                QCOMPARE(*arguments, expected);
        }
        // The queue stays as it was; only a program that cannot start loses its record.
        QCOMPARE(queued(), queue);
        QCOMPARE(stored(kFacilityAccount), queue);
        QCOMPARE(records_->removed, removedRecords);
        // The tile shows the game as not installed at once, and a reconciliation does not take the
        // folder it left for an installation again.
        const auto shownInstalled = [this](qint64 gameId) {
            const QList<SavedGameBinary> shown = catalogue_->state().savedGameBinaries;
            return std::any_of(
                shown.cbegin(), shown.cend(),
                [gameId](const SavedGameBinary& record) { return record.id == gameId; });
        };
        for (const qint64 gameId : removedRecords) {
            QVERIFY(!TestSupport::runTask(records_->findByGameId(gameId)));
            QVERIFY(!shownInstalled(gameId));
        }
        // A reconciliation after the run must not list a removed game again.
        TestSupport::runTask(catalogue_->sync());
        for (const qint64 gameId : removedRecords)
            QVERIFY(!shownInstalled(gameId));
        QVERIFY(unhandled_.isEmpty());
    }

    // A login that changes while a game runs (a logout here or in another launcher, a player
    // switch) ends the run after that game, and says so.
    void loginChangeDuringARunSaysSo() {
        createCatalogue();
        install(kBalloonPop);
        install(kFruitPicker);
        createQueue();
        TestSupport::runTask(queue_->saveBookmark({kBalloonPop, kFruitPicker}));
        // Set only around this run and unset right after, so later slots do not inherit it.
        qputenv("TOVALIN_DEMO_GAME_SECONDS", "1");
        // Retires the holder 300 ms into the run; the holder is the timer's context, so the timer
        // cannot fire after the holder is gone.
        QTimer::singleShot(300, queue_.get(), [this] { queue_->retire(); });
        const std::exception_ptr thrown = failureOf(queue_->runGames());
        qunsetenv("TOVALIN_DEMO_GAME_SECONDS");
        QCOMPARE(alertText(thrown), u"The login changed; the remaining games were not started."_s);
        // The first game ran; the second never started.
        QVERIFY(argumentsOf(kBalloonPop));
        QVERIFY(!argumentsOf(kFruitPicker));
    }

    // Which login is current when the queue runs: the stored one, a switched-in player's, or none.
    void gamesReceiveTheCurrentLogin_data() {
        QTest::addColumn<QString>("login");
        QTest::newRow("stored login") << u"stored"_s;
        QTest::newRow("player switched in") << u"player"_s;
        QTest::newRow("no login") << u"none"_s;
    }
    void gamesReceiveTheCurrentLogin() {
        QFETCH(QString, login);
        createCatalogue();
        install(kBalloonPop);
        createQueue();
        TestSupport::runTask(queue_->saveBookmark({kBalloonPop}));

        QString token = storedLogin_->token;
        if (login == u"player"_s) {
            // A token the service issues for the player, set as temporary auth in login_; the game
            // must receive this token, not the stored one.
            const AuthPtr player = ApiTestEnvironment::login(env_->server().issueToken(kPlayer));
            login_.temporaryAuth = TemporaryAuth{};
            login_.temporaryAuth->auth = player;
            login_.temporaryAuth->appUserId = kPlayer;
            token = player->token;
        } else if (login == u"none"_s) {
            // Clears the stored login, so running meets the service without a token.
            TestSupport::runTask(AppContext::setAuth(nullptr));
        }

        const std::exception_ptr thrown = failureOf(queue_->runGames());
        if (login == u"none"_s) {
            // The run fails as UnauthorizedException with alert "Unauthenticated", and the game is
            // not started.
            QVERIFY_THROWS_EXCEPTION(UnauthorizedException, std::rethrow_exception(thrown));
            QCOMPARE(alertText(thrown), u"Unauthenticated"_s);
            QVERIFY(!argumentsOf(kBalloonPop));
            return;
        }
        QCOMPARE(alertText(thrown), QString());
        QCOMPARE(argumentsOf(kBalloonPop),
                 std::optional<QByteArray>("path=\ntkn=" + token.toUtf8() + '\n'));
    }

    // Through the real wiring: every login state has its own queue holder.
    void queueFollowsTheSwitchedPlayer() {
        // Both bookmarks are written straight to storage before any wiring exists, so each holder
        // must load its own from there.
        BookmarkRepositoryImpl store;
        TestSupport::runTask(store.save(kFacilityAccount, {kBalloonPop, kFruitPicker}));
        TestSupport::runTask(store.save(kPlayer, {kSnowballStack}));
        const Bookmark facilityQueue{kFacilityAccount, {kBalloonPop, kFruitPicker}};
        const Bookmark playerQueue{kPlayer, {kSnowballStack}};

        // Installs the application's real wiring globally; cleanup clears it again.
        Providers::setInstance(std::make_unique<Providers>());
        Providers& providers = Providers::instance();
        LoginUserNotifier& session = providers.loginUserNotifier();
        // Waits until the session has loaded the facility account from the stored login.
        QTRY_VERIFY(session.state().user && session.state().user->id == kFacilityAccount);
        QTRY_COMPARE(providers.launchReservedGameListNotifier()->state().bookmark,
                     std::optional<Bookmark>(facilityQueue));
        // Kept to check that a switch retires and replaces this holder.
        const auto before = providers.launchReservedGameListNotifier();
        // The spy starts after the holder has loaded, so any later publication from it, however
        // caused, shows here.
        QSignalSpy published(before.get(), &StateNotifierBase::changed);

        TestSupport::runTask(session.switchUser(kPlayer));
        // Checked without waiting: the switch retires the old holder before its task returns.
        QVERIFY(before->isRetired());
        QTRY_VERIFY(session.state().user->id == kPlayer);
        QTRY_COMPARE(providers.launchReservedGameListNotifier()->state().bookmark,
                     std::optional<Bookmark>(playerQueue));
        QVERIFY(providers.launchReservedGameListNotifier() != before);

        // Logging the player out returns the session to the facility account, whose queue is
        // loaded again.
        TestSupport::runTask(session.logout());
        QTRY_VERIFY(session.state().user->id == kFacilityAccount);
        QTRY_COMPARE(providers.launchReservedGameListNotifier()->state().bookmark,
                     std::optional<Bookmark>(facilityQueue));
        // The replaced holder shows nothing more, even when asked to.
        TestSupport::runTask(before->sync());
        QVERIFY(published.isEmpty());

        // Once the session has settled, the catalogue's reconciliation reloads the queue shown.
        QTRY_COMPARE(session.state().facilityUsers.size(), 4);
        // The session's last publications (each replaces the queue holder) land first: half a
        // second without one.
        QSignalSpy sessionPublished(&session, &StateNotifierBase::changed);
        // At most 20 waits of half a second, about 10 seconds, ending at the first half-second
        // with no session publication.
        for (int i = 0; i < 20; ++i) {
            sessionPublished.clear();
            QTest::qWait(500);
            if (sessionPublished.isEmpty())
                break;
        }
        // Taken only once the session is quiet, so no later publication replaces it before the
        // check.
        const auto shown = providers.launchReservedGameListNotifier();
        // The stored queue changes behind the holder's back; only the catalogue's sync can bring
        // it into view.
        TestSupport::runTask(store.save(kFacilityAccount, {kFruitPicker}));
        TestSupport::runTask(providers.gameListNotifier().sync());
        QTRY_COMPARE(shown->state().bookmark,
                     std::optional<Bookmark>(Bookmark{kFacilityAccount, {kFruitPicker}}));
        // The reload updated the same holder rather than replacing it.
        QVERIFY(!shown->isRetired());
        QVERIFY(unhandled_.isEmpty());
    }
};

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(LaunchReservedGameListNotifierTest)
#include "launch_reserved_game_list_notifier_test.moc"
