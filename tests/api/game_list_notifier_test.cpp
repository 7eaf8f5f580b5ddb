// The game catalogue and its packages against the demo service, with real files: loading in any
// order, filters and favourites, downloads that end in a runnable game, updates, reconciliation
// with the disk, and every way a download can go wrong.

#include "api_test_environment.h"

#include "data/api/api_client.h"
#include "data/binary_downloader.h"
#include "data/file_download.h"
#include "data/installation_marker.h"
#include "data/offline_catalogue.h"
#include "data/repository/app_log_repository_impl.h"
#include "data/repository/body_part_repository_impl.h"
#include "data/repository/bookmark_repository_impl.h"
#include "data/repository/game_repository_impl.h"
#include "data/repository/move_repository_impl.h"
#include "data/repository/saved_game_binary_repository_impl.h"
#include "data/repository/sensor_repository_impl.h"
#include "data/repository/user_repository_impl.h"
#include "domain/exception/game_install_exception.h"
#include "domain/exception/insufficient_space_exception.h"
#include "domain/exception/package_exception.h"
#include "domain/exception/transport_exception.h"
#include "support/async.h"
#include "support/disk_space.h"
#include "support/files_under.h"
#include "support/pinned_file.h"
#include "support/task_runner.h"
#include "view/notifier/game_list_notifier.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

using TestSupport::filesUnder;

namespace {
constexpr int kFacilityAccount = 100;
// Seed games: small packages.
constexpr qint64 kReachTrainer = 1; // also holds the crash handler
constexpr qint64 kBalloonPop = 2;
constexpr qint64 kFruitPicker = 3;
// A streamed package of 32 MiB.
constexpr qint64 kEnduranceWalk = 26;

} // namespace

class GameListNotifierTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    std::shared_ptr<GameListNotifier> notifier_;
    std::shared_ptr<BookmarkRepositoryImpl> bookmarks_;
    std::shared_ptr<SavedGameBinaryRepositoryImpl> records_;
    UserPtr user_;
    QList<std::exception_ptr> unhandled_;
    int launchQueueSyncs_ = 0;

    DevServer& server() { return env_->server(); }

    void scenario(const nlohmann::ordered_json& patch) {
        server().setScenario(server().scenario().patched(patch));
    }

    int requestsTo(const QString& method, const QString& path) {
        return int(server().requests(method, path).size());
    }

    QString folder() { return TestSupport::runTask(GameListNotifier::documentDir()); }
    QString installation(qint64 gameId) {
        return GameListNotifier::installationPath(folder(), gameId);
    }

    // A notifier for the logged-in facility account, its catalogue loaded and reconciled.
    void createLoaded() {
        GameListHooks hooks;
        hooks.loginState = [this] {
            LoginUserState login;
            login.user = user_;
            return login;
        };
        hooks.syncLaunchQueue = [this] { ++launchQueueSyncs_; };
        notifier_ = makeGameListNotifier(std::move(hooks), bookmarks_, records_);
        QTRY_VERIFY(!notifier_->state().games.isEmpty());
        QTRY_VERIFY(launchQueueSyncs_ > 0);
    }

    // Downloads the game and waits for the end of its installation (or failure).
    void install(qint64 gameId) {
        QSignalSpy ended(notifier_.get(), &GameListNotifier::downloadEnded);
        Async::startDetached(notifier_->downloadBinary(gameId));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 20000);
    }

    std::optional<SavedGameBinary> recordOf(qint64 gameId) {
        for (const SavedGameBinary& record : notifier_->state().savedGameBinaries) {
            if (record.id == gameId)
                return record;
        }
        return std::nullopt;
    }

    // The one unhandled failure, as the installation failure naming the game.
    QString installFailureCause(const QString& gameName) {
        if (unhandled_.size() != 1)
            return u"unhandled: "_s + QString::number(unhandled_.size());
        try {
            std::rethrow_exception(unhandled_.takeFirst());
        } catch (const GameInstallException& failure) {
            if (failure.gameName() != gameName)
                return u"named "_s + failure.gameName();
            try {
                std::rethrow_exception(failure.cause());
            } catch (const TransportException&) {
                return u"transport"_s;
            } catch (const PackageException&) {
                return u"package"_s;
            } catch (const PackageWithoutProgramException&) {
                return u"no program"_s;
            } catch (const InsufficientSpaceException&) {
                return u"space"_s;
            } catch (...) {
                return u"other"_s;
            }
        } catch (const std::exception& e) {
            return u"not an install failure: "_s + QString::fromUtf8(e.what());
        }
    }

    QString gameName(qint64 gameId) { return server().seed().game(int(gameId))->name; }

    // Nothing of an unfinished download or installation is left in the data folder.
    void verifyNoLeftovers() {
        for (const QString& name :
             QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QVERIFY2(!name.endsWith(u".part"_s) && !name.endsWith(u".partial"_s) &&
                         !name.endsWith(u".old"_s) && !name.endsWith(u".lock"_s),
                     qPrintable(name));
    }

private slots:
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        env_->storeLogin(kFacilityAccount);
        user_ = TestSupport::runTask(UserRepositoryImpl().me());
        bookmarks_ = std::make_shared<BookmarkRepositoryImpl>();
        records_ = std::make_shared<SavedGameBinaryRepositoryImpl>();
        unhandled_.clear();
        launchQueueSyncs_ = 0;
        Async::setFailureHandler([this](std::exception_ptr e) { unhandled_ << e; });
        FileDownload::setRetryPauseForTesting(std::chrono::milliseconds(50));
        DiskSpace::setAvailableForTesting(std::nullopt);
    }

    void cleanup() {
        if (notifier_)
            notifier_->retire();
        notifier_.reset();
        env_.reset();
        FileDownload::setRetryPauseForTesting(std::nullopt);
        DiskSpace::setAvailableForTesting(std::nullopt);
        GameListNotifier::setRefreshAgesForTesting(std::nullopt);
    }

    void loadsTheWholeCatalogueUnfiltered() {
        createLoaded();
        const GameListState& state = notifier_->state();
        QCOMPARE(state.games.size(), server().seed().games.size());
        QTRY_VERIFY(!state.sensors.isEmpty() && !state.moves.isEmpty() &&
                    !state.bodyParts.isEmpty());
        const auto searches = server().requests(u"GET"_s, u"/v1/games/search"_s);
        QCOMPARE(searches.size(), 1);
        // Games with an empty sensor, move or body part list are never shown.
        int incomplete = 0;
        for (const Game& game : state.games)
            incomplete +=
                game.sensors.isEmpty() || game.moves.isEmpty() || game.bodyParts.isEmpty();
        QVERIFY(incomplete > 0);
        QCOMPARE(state.gamesToShow().size(), state.games.size() - incomplete);
        QVERIFY(unhandled_.isEmpty());
    }

    void loadsCompleteInAnyOrder() {
        // The criteria answer after the catalogue: each fills its own field only.
        ScriptedAnswer slow = ScriptedAnswer::json(
            200, nlohmann::ordered_json::array({{{"id", 77}, {"name", "Late"}}}));
        slow.delay = std::chrono::milliseconds(600);
        server().setScriptedAnswer(u"GET"_s, u"/v1/sensors"_s, slow);
        createLoaded();
        QVERIFY(notifier_->state().sensors.isEmpty());
        const qsizetype games = notifier_->state().games.size();
        QTRY_COMPARE(notifier_->state().sensors.size(), 1);
        QCOMPARE(notifier_->state().games.size(), games);

        // A search that answers after a later reset still fills the cleared catalogue.
        ScriptedAnswer slowSearch = ScriptedAnswer::json(200, nlohmann::ordered_json::array());
        slowSearch.delay = std::chrono::milliseconds(400);
        slowSearch.times = 1;
        server().setScriptedAnswer(u"GET"_s, u"/v1/games/search"_s, slowSearch);
        Async::startDetached(notifier_->init());
        TestSupport::runTask(notifier_->reset());
        QVERIFY(notifier_->state().games.isEmpty());
        QTRY_VERIFY(requestsTo(u"GET"_s, u"/v1/games/search"_s) == 2);
        QTest::qWait(600);
        QVERIFY(notifier_->state().games.isEmpty()); // the scripted empty catalogue

        // Of two searches, the later one's catalogue stays, whichever answers last.
        slowSearch.times = 1;
        server().setScriptedAnswer(u"GET"_s, u"/v1/games/search"_s, slowSearch);
        Async::startDetached(notifier_->init());
        QTRY_VERIFY(requestsTo(u"GET"_s, u"/v1/games/search"_s) == 3);
        Async::startDetached(notifier_->init());
        QTRY_COMPARE(notifier_->state().games.size(), server().seed().games.size());
        QTest::qWait(600);
        QCOMPARE(notifier_->state().games.size(), server().seed().games.size());
        QVERIFY(unhandled_.isEmpty());
    }

    void filtersAndFavourites() {
        createLoaded();
        const int syncsBefore = launchQueueSyncs_;
        TestSupport::runTask(notifier_->setSensorIds({1}));
        TestSupport::runTask(notifier_->setMoveIds({5}));
        for (const auto& entry : notifier_->state().gamesToShow()) {
            const Game& shown = entry.game;
            QVERIFY(std::any_of(shown.sensors.cbegin(), shown.sensors.cend(),
                                [](const Sensor& s) { return s.id() == 1; }));
            QVERIFY(std::any_of(shown.moves.cbegin(), shown.moves.cend(),
                                [](const Move& m) { return m.id() == 5; }));
        }
        QVERIFY(!notifier_->state().gamesToShow().isEmpty());
        TestSupport::runTask(notifier_->toggleOnlyFavorite());
        QVERIFY(notifier_->state().onlyFavorite);
        TestSupport::runTask(notifier_->toggleOnlyFavorite(false));
        TestSupport::runTask(notifier_->toggleOnlyFavorite(false));
        QVERIFY(!notifier_->state().onlyFavorite);
        // Each filter change reconciled; the catalogue was not searched again.
        QCOMPARE(launchQueueSyncs_ - syncsBefore, 5);
        QCOMPARE(requestsTo(u"GET"_s, u"/v1/games/search"_s), 1);

        TestSupport::runTask(notifier_->resetFiltering());
        QVERIFY(notifier_->state().selectedSensorIds.isEmpty() &&
                notifier_->state().selectedMoveIds.isEmpty());

        // Twice: two requests with opposite values, back where it started.
        const bool was = notifier_->state().games.at(1).isFavorite;
        const qint64 id = notifier_->state().games.at(1).id;
        TestSupport::runTask(notifier_->toggleFavorite(id));
        QCOMPARE(notifier_->state().games.at(1).isFavorite, !was);
        TestSupport::runTask(notifier_->toggleFavorite(id));
        const QString path = u"/v1/users/me/games/"_s + QString::number(id) + u"/favorite"_s;
        QTRY_COMPARE(requestsTo(u"PUT"_s, path), 2);
        // Sent at once on two connections: they may arrive in either order.
        const auto sent = server().requests(u"PUT"_s, path);
        QCOMPARE(sent[0].json()["hidden"].get<bool>() + sent[1].json()["hidden"].get<bool>(), 1);
        QCOMPARE(notifier_->state().games.at(1).isFavorite, was);
        QVERIFY(unhandled_.isEmpty());
    }

    void clockTickChangesOnlyTheClock() {
        createLoaded();
        QTRY_VERIFY(!notifier_->state().sensors.isEmpty() && !notifier_->state().moves.isEmpty() &&
                    !notifier_->state().bodyParts.isEmpty());
        QSignalSpy fields(notifier_.get(), &GameListNotifier::fieldsChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!fields.isEmpty(), 2500);
        QCOMPARE(fields.first().first().value<GameListState::Fields>(),
                 GameListState::Fields(GameListState::DateTime));
    }

    void downloadEndsInARunnableGame() {
        createLoaded();
        QSignalSpy fields(notifier_.get(), &GameListNotifier::fieldsChanged);
        // Asked twice at once: one download, one history record.
        Async::startDetached(notifier_->downloadBinary(kBalloonPop));
        Async::startDetached(notifier_->downloadBinary(kBalloonPop));
        QVERIFY(notifier_->state().canStartDownload(kBalloonPop));
        QTRY_VERIFY_WITH_TIMEOUT(recordOf(kBalloonPop).has_value(), 20000);
        QTRY_VERIFY(!notifier_->state().canStartDownload(kBalloonPop));
        const QString packagePath = u"/packages/2/"_s + server().gameVersion(2) + u".zip"_s;
        QCOMPARE(requestsTo(u"GET"_s, packagePath), 1);
        QTRY_COMPARE(requestsTo(u"POST"_s, u"/v1/app-logs/game_dl_history"_s), 1);
        QCOMPARE(server().requests(u"POST"_s, u"/v1/app-logs/game_dl_history"_s)[0].json().dump(),
                 std::string(R"({"app_user_id":100,"game_id":2})"));

        const SavedGameBinary record = *recordOf(kBalloonPop);
        QCOMPARE(record.binaryPath, folder() + u"/2-game"_s);
        QCOMPARE(record.version.toString(), server().gameVersion(2));
        QVERIFY(QFile::exists(folder() + u"/2-game.zip"_s));
        const auto stored = TestSupport::runTask(records_->findByGameId(kBalloonPop));
        QCOMPARE(stored, std::optional<SavedGameBinary>(record));
        verifyNoLeftovers();

        // The program runs.
        const std::optional<QString> program = record.exeFile();
        QVERIFY(program);
        QProcess game;
        game.start(*program, {u"path="_s, u"tkn=abc"_s});
        QVERIFY(game.waitForFinished(10000));
        QCOMPARE(game.exitCode(), 0);
        QFile arguments(record.binaryPath + u"/arguments.txt"_s);
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        QCOMPARE(arguments.readAll(), QByteArray("path=\ntkn=abc\n"));

        // Progress came with the head and at the refresh, never per chunk.
        int progressPublications = 0;
        for (const auto& published : fields)
            progressPublications += bool(published.first().value<GameListState::Fields>() &
                                         GameListState::GameProgress);
        QVERIFY2(progressPublications <= 6, qPrintable(QString::number(progressPublications)));
        QVERIFY(unhandled_.isEmpty());
    }

    void progressCarriesRateAndTimeLeft() {
        scenario({{"slow_download", 4'000'000}});
        createLoaded();
        const qint64 gameId = kEnduranceWalk;
        Async::startDetached(notifier_->downloadBinary(gameId));
        QTRY_VERIFY_WITH_TIMEOUT(notifier_->state().gameProgress.value(gameId).bytesPerSecond > 0,
                                 5000);
        QTest::qWait(1200);
        const GameDownloadProgress progress = notifier_->state().gameProgress.value(gameId);
        QVERIFY(progress.totalBytes > 32'000'000);
        QVERIFY2(progress.bytesPerSecond > 1'000'000 && progress.bytesPerSecond < 16'000'000,
                 qPrintable(QString::number(progress.bytesPerSecond)));
        QVERIFY(progress.secondsLeft.has_value());
        QVERIFY(*progress.secondsLeft > 0 && *progress.secondsLeft < 60);
        QVERIFY(!progress.installing);
        notifier_->cancelDownload(gameId);
        QTRY_VERIFY(!notifier_->state().canStartDownload(gameId));
    }

    // A version published while the launcher runs is seen without a new login: regularly, and
    // when the window comes back after a while. The filter, the queue and a running download stay
    // as they are, and a service out of reach meanwhile costs nothing but a log line.
    void catalogueChangesAreSeenWhileRunning() {
        scenario({{"slow_download", 1'000'000}});
        createLoaded();
        install(kBalloonPop);
        install(kReachTrainer);
        TestSupport::runTask(bookmarks_->save(kFacilityAccount, {kBalloonPop}));
        TestSupport::runTask(notifier_->toggleOnlyFavorite(false));
        Async::startDetached(notifier_->downloadBinary(kEnduranceWalk));
        QTRY_VERIFY(notifier_->state().gameProgress.value(kEnduranceWalk).receivedBytes > 0);
        server().bumpGameVersion(int(kBalloonPop));
        const QString search = u"/v1/games/search"_s;
        const int searches = requestsTo(u"GET"_s, search);

        // Loaded a moment ago: not asked again yet.
        TestSupport::runTask(
            notifier_->refreshIfOlderThan(GameListNotifier::kRefreshWhenActivatedAfter));
        QCOMPARE(requestsTo(u"GET"_s, search), searches);
        QCOMPARE(notifier_->state().sizeToNeedToUpdate(), 0);

        TestSupport::runTask(notifier_->refreshIfOlderThan(std::chrono::milliseconds(0)));
        QCOMPARE(notifier_->state().sizeToNeedToUpdate(), 1);
        QVERIFY(notifier_->state().gameProgress.value(kEnduranceWalk).receivedBytes > 0);
        QCOMPARE(notifier_->state().onlyFavorite, false);
        QCOMPARE(
            TestSupport::runTask(bookmarks_->findOrCreateByAppUserId(kFacilityAccount)).gameIds,
            QList<qint64>{kBalloonPop});

        // The regular look, with the service out of reach for a while, then back.
        ScriptedAnswer cutShort;
        cutShort.body = "{}";
        cutShort.announcedLength = 100'000;
        server().setScriptedAnswer(u"GET"_s, search, cutShort);
        server().bumpGameVersion(int(kReachTrainer));
        GameListNotifier::setRefreshAgesForTesting(GameListNotifier::RefreshAges{
            GameListNotifier::kRefreshWhenActivatedAfter, std::chrono::milliseconds(300)});
        const int before = requestsTo(u"GET"_s, search);
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo(u"GET"_s, search) > before, 10000);
        QVERIFY(unhandled_.isEmpty());
        QCOMPARE(notifier_->state().sizeToNeedToUpdate(), 1);
        QVERIFY(!notifier_->state().games.isEmpty());
        server().removeScriptedAnswer(u"GET"_s, search);
        QTRY_COMPARE_WITH_TIMEOUT(notifier_->state().sizeToNeedToUpdate(), 2, 10000);
        GameListNotifier::setRefreshAgesForTesting(std::nullopt);
        QVERIFY(notifier_->state().canStartDownload(kEnduranceWalk));
        notifier_->cancelDownload(kEnduranceWalk);
        QVERIFY(unhandled_.isEmpty());
    }

    void updateAllWithTwoUpdates() {
        createLoaded();
        install(kBalloonPop);
        install(kEnduranceWalk);
        install(kFruitPicker);
        QVERIFY(recordOf(kBalloonPop) && recordOf(kEnduranceWalk) && recordOf(kFruitPicker));
        // A file the old version made inside its folder goes with it.
        QFile made(installation(kBalloonPop) + u"/save.dat"_s);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        server().bumpGameVersion(int(kBalloonPop));
        server().bumpGameVersion(int(kEnduranceWalk));
        server().bumpGameVersion(int(kFruitPicker));
        TestSupport::runTask(notifier_->init());
        // Fruit Picker (sensor 2) is hidden by the filter: counted, not updated.
        TestSupport::runTask(notifier_->setSensorIds({1, 3}));
        QTRY_COMPARE(notifier_->state().sizeToNeedToUpdate(), 3);
        const int histories = requestsTo(u"POST"_s, u"/v1/app-logs/game_dl_history"_s);

        // The small package ends long before the large one.
        scenario({{"slow_download", 16'000'000}});
        QSignalSpy ended(notifier_.get(), &GameListNotifier::downloadEnded);
        TestSupport::runTask(notifier_->updateAllBinaries());
        QVERIFY(notifier_->state().isUpdating(kBalloonPop));
        QVERIFY(notifier_->state().isUpdating(kEnduranceWalk));
        QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 1, 20000);
        QCOMPARE(ended.first().first().toLongLong(), kBalloonPop);
        QVERIFY(!notifier_->state().isUpdating(kBalloonPop));
        QVERIFY(notifier_->state().isUpdating(kEnduranceWalk));
        QTRY_VERIFY_WITH_TIMEOUT(ended.size() == 2, 20000);
        QTest::qWait(200);
        QCOMPARE(ended.size(), 2);
        QVERIFY(notifier_->state().gameUpdating.isEmpty());
        QCOMPARE(notifier_->state().sizeToNeedToUpdate(), 1);
        QVERIFY(!QFile::exists(installation(kBalloonPop) + u"/save.dat"_s));
        // Two history records per update.
        QTRY_COMPARE(requestsTo(u"POST"_s, u"/v1/app-logs/game_dl_history"_s), histories + 4);
        verifyNoLeftovers();
        QVERIFY(unhandled_.isEmpty());
    }

    void syncRemovesStaleRecordsAndCleansTheQueue() {
        createLoaded();
        install(kBalloonPop);
        install(kFruitPicker);
        install(kReachTrainer);
        QVERIFY(recordOf(kBalloonPop) && recordOf(kFruitPicker) && recordOf(kReachTrainer));
        TestSupport::runTask(bookmarks_->save(kFacilityAccount, {kFruitPicker, kBalloonPop, 5}));

        // 2: folder gone. 3: only the crash handler left. 1: intact. Plus a record outside the
        // data folder for a catalogue game, and one for a game outside the catalogue.
        QVERIFY(QDir(installation(kBalloonPop)).removeRecursively());
        const QString program = *recordOf(kFruitPicker)->exeFile();
        QVERIFY(QFile::remove(program));
        QFile handler(installation(kFruitPicker) + u"/UnityCrashHandler64.exe"_s);
        QVERIFY(handler.open(QIODevice::WriteOnly));
        handler.close();
        QTemporaryDir elsewhere;
        QVERIFY(QDir().mkpath(elsewhere.path() + u"/4-game"_s));
        QFile outsideProgram(elsewhere.path() + u"/4-game/Game.exe"_s);
        QVERIFY(outsideProgram.open(QIODevice::WriteOnly));
        outsideProgram.close();
        TestSupport::runTask(records_->save(
            SavedGameBinary{4, Version::parse(u"1.0.0"_s), elsewhere.path() + u"/4-game"_s}));
        // A sibling folder whose name merely starts with the data folder's.
        QVERIFY(QDir().mkpath(folder() + u"-other/5-game"_s));
        QFile sibling(folder() + u"-other/5-game/Game.exe"_s);
        QVERIFY(sibling.open(QIODevice::WriteOnly));
        sibling.close();
        TestSupport::runTask(records_->save(
            SavedGameBinary{5, Version::parse(u"1.0.0"_s), folder() + u"-other/5-game"_s}));
        const SavedGameBinary foreign{9999, Version::parse(u"1.0.0"_s), u"/nowhere"_s};
        TestSupport::runTask(records_->save(foreign));

        TestSupport::runTask(notifier_->sync());
        QList<qint64> kept;
        for (const SavedGameBinary& record : notifier_->state().savedGameBinaries)
            kept.append(record.id);
        QCOMPARE(kept, QList<qint64>{kReachTrainer});
        QCOMPARE(
            TestSupport::runTask(bookmarks_->findOrCreateByAppUserId(kFacilityAccount)).gameIds,
            QList<qint64>{});
        QCOMPARE(TestSupport::runTask(records_->findByGameId(9999)),
                 std::optional<SavedGameBinary>(foreign));
        QVERIFY(unhandled_.isEmpty());
    }

    // Packages without a program at their top level install, and the next reconciliation takes
    // them back out of the records and the queue; the crash handler beside a program is passed
    // over.
    // A package whose program is not at its top level (only the crash handler there, or the
    // program in a sub-folder) could never start: it is a failed installation that names the game,
    // leaves no record and no folder, and an installed game beside it is untouched.
    void packagesWithoutATopLevelProgram() {
        constexpr qint64 kCrashHandlerOnly = 30;
        constexpr qint64 kProgramInFolder = 31;
        createLoaded();
        install(kReachTrainer);
        for (const qint64 gameId : {kCrashHandlerOnly, kProgramInFolder}) {
            install(gameId);
            QCOMPARE(installFailureCause(gameName(gameId)), u"no program"_s);
            QVERIFY(!recordOf(gameId));
            QVERIFY(!TestSupport::runTask(records_->findByGameId(gameId)));
            QVERIFY(!QFile::exists(installation(gameId)));
            QVERIFY(!notifier_->state().canStartDownload(gameId));
        }
        const std::optional<QString> program = recordOf(kReachTrainer)->exeFile();
        QVERIFY(program);
        QCOMPARE(QFileInfo(*program).fileName(), gameName(kReachTrainer) + u".exe"_s);
        verifyNoLeftovers();
        QVERIFY(unhandled_.isEmpty());
    }

    void leftoversAreRemovedUnlessAnotherLauncherHoldsThem() {
        createLoaded();
        const QString data = folder();
        QVERIFY(QDir().mkpath(data + u"/6-game.partial/x"_s));
        QVERIFY(QDir().mkpath(data + u"/6-game.old"_s));
        QFile part(data + u"/7-game.zip.part"_s);
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.close();
        QFile busy(data + u"/8-game.zip.part"_s);
        QVERIFY(busy.open(QIODevice::WriteOnly));
        busy.close();
        QFile unrelated(data + u"/notes.partial"_s);
        QVERIFY(unrelated.open(QIODevice::WriteOnly));
        unrelated.close();
        // Another launcher is downloading game 8: its lock is held by a live process.
        QProcess holder;
        holder.start(u"sleep"_s, {u"30"_s});
        QVERIFY(holder.waitForStarted());
        // The lock file as a launcher running as that process wrote it.
        QFile lock(data + u"/8-game.lock"_s);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(holder.processId()) + "\nsleep\n" +
                   QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();

        TestSupport::runTask(notifier_->sync());
        QVERIFY(!QFile::exists(data + u"/6-game.partial"_s));
        QVERIFY(!QFile::exists(data + u"/6-game.old"_s));
        QVERIFY(!QFile::exists(data + u"/7-game.zip.part"_s));
        QVERIFY(QFile::exists(data + u"/8-game.zip.part"_s));
        QVERIFY(QFile::exists(data + u"/notes.partial"_s));
        holder.kill();
        holder.waitForFinished();
    }

    // A leftover held open (by an antivirus scanner, say) stays for a later reconciliation; it
    // stops neither this one nor the removal of the others.
    void leftoverThatCannotBeRemovedStaysForLater() {
        createLoaded();
        const QString data = folder();
        QVERIFY(QDir().mkpath(data + u"/6-game.partial"_s));
        QFile held(data + u"/6-game.partial/held.dat"_s);
        QVERIFY(held.open(QIODevice::WriteOnly));
        QFile part(data + u"/7-game.zip.part"_s);
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.close();
        {
            const TestSupport::PinnedFile pin(held.fileName());
            if (!pin.isPinned())
                QSKIP("No way to keep a file from being removed here");
            TestSupport::runTask(notifier_->sync());
            QVERIFY(QFile::exists(held.fileName()));
            QVERIFY(!QFile::exists(data + u"/7-game.zip.part"_s));
            QVERIFY(unhandled_.isEmpty());
            QVERIFY(launchQueueSyncs_ >= 2);
        }
        held.close();
        TestSupport::runTask(notifier_->sync());
        QVERIFY(!QFile::exists(data + u"/6-game.partial"_s));
        QVERIFY(unhandled_.isEmpty());
    }

    // The archive beside an installed game stays; that of a game without an installation record
    // is a leftover.
    void archivesOfGamesWithoutAnInstallationAreLeftovers() {
        createLoaded();
        install(kBalloonPop);
        const QString kept = installation(kBalloonPop) + u".zip"_s;
        QVERIFY(QFile::exists(kept));
        const QString stray = installation(kFruitPicker) + u".zip"_s;
        QFile strayFile(stray);
        QVERIFY(strayFile.open(QIODevice::WriteOnly));
        strayFile.close();
        TestSupport::runTask(notifier_->sync());
        QVERIFY(QFile::exists(kept));
        QVERIFY(!QFile::exists(stray));
        QVERIFY(unhandled_.isEmpty());
    }

    // Each installation leaves a marker naming its game and version, so a settings store that
    // was reset does not make installed games look absent. A marker only stands in for a lost
    // record, and only in the folder of its own game with a program to start.
    void installationsAreFoundAgainByTheirMarkers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("adopted");
        QTest::newRow("record lost") << u"lost"_s << true;
        QTest::newRow("record lost, folder without a marker") << u"no marker"_s << false;
        QTest::newRow("record lost, marker of another game") << u"other game"_s << false;
        QTest::newRow("record lost, damaged marker") << u"damaged"_s << false;
        QTest::newRow("record lost, no program left") << u"no program"_s << false;
        QTest::newRow("record kept: it wins over the marker") << u"kept"_s << true;
    }
    void installationsAreFoundAgainByTheirMarkers() {
        QFETCH(QString, how);
        QFETCH(bool, adopted);
        createLoaded();
        install(kBalloonPop);
        const SavedGameBinary installed = *recordOf(kBalloonPop);
        const QString marker = InstallationMarker::path(installed.binaryPath);
        QVERIFY(QFile::exists(marker));

        std::optional<SavedGameBinary> expected = installed;
        if (how == u"kept") {
            expected->version = Version::parse(u"0.0.1"_s);
            TestSupport::runTask(records_->save(*expected));
        } else {
            TestSupport::runTask(records_->remove(kBalloonPop));
            if (!adopted)
                expected.reset();
        }
        if (how == u"no marker") {
            QVERIFY(QFile::remove(marker));
        } else if (how == u"other game" || how == u"damaged") {
            QFile file(marker);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(how == u"damaged" ? QByteArray("{\"id\": 2, \"vers")
                                         : QByteArray(R"({"id": 3, "version": "1.0.0"})"));
        } else if (how == u"no program") {
            QVERIFY(QFile::remove(*installed.exeFile()));
        }

        TestSupport::runTask(notifier_->sync());
        QCOMPARE(recordOf(kBalloonPop), expected);
        QCOMPARE(TestSupport::runTask(records_->findByGameId(kBalloonPop)), expected);
        QCOMPARE(notifier_->state().canStartDownload(kBalloonPop), false);
        QVERIFY(unhandled_.isEmpty());
    }

    // Each way a download can fail: nothing installed, nothing left, the game can be downloaded
    // again, one alert naming the game.
    void failedDownloadsLeaveNothingAndCanBeRetried_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("cause");
        QTest::newRow("error status") << u"500"_s << u"transport"_s;
        QTest::newRow("body cut short every time") << u"drop"_s << u"transport"_s;
        QTest::newRow("announced length longer than the body") << u"long"_s << u"transport"_s;
        QTest::newRow("announced length shorter than the body") << u"short"_s << u"package"_s;
        QTest::newRow("broken archive") << u"broken"_s << u"package"_s;
        QTest::newRow("no disk space for the announced length") << u"space"_s << u"space"_s;
        QTest::newRow("no length, body past half the free space") << u"endless"_s << u"space"_s;
    }
    void failedDownloadsLeaveNothingAndCanBeRetried() {
        QFETCH(QString, how);
        QFETCH(QString, cause);
        createLoaded();
        if (how == u"500")
            scenario({{"failing_package", "500"}});
        else if (how == u"drop")
            scenario(
                {{"drop_download", {{"after", 100}, {"once", false}}}, {"ignore_ranges", true}});
        else if (how == u"long")
            scenario({{"wrong_length", 5000}});
        else if (how == u"short")
            scenario({{"wrong_length", -5000}});
        else if (how == u"broken")
            scenario({{"failing_package", "broken-zip"}});
        else if (how == u"endless") {
            scenario({{"no_content_length", true}});
            DiskSpace::setAvailableForTesting(100);
        } else
            DiskSpace::setAvailableForTesting(10);

        install(kBalloonPop);
        QCOMPARE(installFailureCause(gameName(kBalloonPop)), cause);
        QVERIFY(!recordOf(kBalloonPop));
        QVERIFY(!TestSupport::runTask(records_->findByGameId(kBalloonPop)));
        QVERIFY(!QFile::exists(installation(kBalloonPop)));
        QVERIFY(!QFile::exists(installation(kBalloonPop) + u".zip"_s));
        QVERIFY(!notifier_->state().canStartDownload(kBalloonPop));
        QVERIFY(!notifier_->state().isUpdating(kBalloonPop));
        verifyNoLeftovers();
        if (how == u"drop") // tried again, then given up
            QCOMPARE(requestsTo(u"GET"_s, u"/packages/2/"_s + server().gameVersion(2) + u".zip"_s),
                     1 + FileDownload::kRetries);

        // Offered again, and now it works.
        server().setScenario(DevScenario{});
        DiskSpace::setAvailableForTesting(std::nullopt);
        install(kBalloonPop);
        QVERIFY(recordOf(kBalloonPop));
        QVERIFY(unhandled_.isEmpty());
    }

    // A small package without a length installs on a disk with little room: nothing is refused
    // before the first byte for want of a length.
    void packageWithoutALengthInstallsOnANearlyFullDisk() {
        scenario({{"no_content_length", true}});
        DiskSpace::setAvailableForTesting(300'000'000);
        createLoaded();
        install(kBalloonPop);
        QVERIFY(recordOf(kBalloonPop));
        QVERIFY(unhandled_.isEmpty());
    }

    void failedUpdateKeepsTheInstalledVersion_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("broken archive") << u"broken"_s;
        QTest::newRow("error status") << u"500"_s;
        QTest::newRow("cancelled") << u"cancel"_s;
    }
    void failedUpdateKeepsTheInstalledVersion() {
        QFETCH(QString, how);
        const qint64 gameId = kEnduranceWalk;
        createLoaded();
        install(gameId);
        const SavedGameBinary before = *recordOf(gameId);
        const QStringList filesBefore = filesUnder(before.binaryPath);
        server().bumpGameVersion(int(gameId));
        TestSupport::runTask(notifier_->init());
        QTRY_COMPARE(notifier_->state().sizeToNeedToUpdate(), 1);

        QSignalSpy ended(notifier_.get(), &GameListNotifier::downloadEnded);
        if (how == u"broken")
            scenario({{"failing_package", "broken-zip"}});
        else if (how == u"500")
            scenario({{"failing_package", "500"}});
        else
            scenario({{"slow_download", 1'000'000}});
        TestSupport::runTask(notifier_->updateBinary(gameId));
        QVERIFY(notifier_->state().isUpdating(gameId));
        if (how == u"cancel") {
            QTRY_VERIFY(notifier_->state().gameProgress.value(gameId).receivedBytes > 0);
            notifier_->cancelDownload(gameId);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);

        QCOMPARE(recordOf(gameId), std::optional<SavedGameBinary>(before));
        QCOMPARE(TestSupport::runTask(records_->findByGameId(gameId)),
                 std::optional<SavedGameBinary>(before));
        QCOMPARE(filesUnder(before.binaryPath), filesBefore);
        QVERIFY(!notifier_->state().isUpdating(gameId));
        QVERIFY(!notifier_->state().canStartDownload(gameId));
        verifyNoLeftovers();
        if (how == u"cancel")
            QVERIFY(unhandled_.isEmpty());
        else
            QCOMPARE(installFailureCause(gameName(gameId)),
                     how == u"broken" ? u"package"_s : u"transport"_s);
    }

    void resumesAfterADrop_data() {
        QTest::addColumn<bool>("ranges");
        QTest::newRow("continues with a range request") << true;
        QTest::newRow("starts over when ranges are not offered") << false;
    }
    void resumesAfterADrop() {
        QFETCH(bool, ranges);
        createLoaded();
        scenario({{"drop_download", {{"after", 1'000'000}, {"once", true}}},
                  {"ignore_ranges", !ranges}});
        install(kEnduranceWalk);
        QVERIFY(unhandled_.isEmpty());
        QVERIFY(recordOf(kEnduranceWalk));
        QVERIFY(recordOf(kEnduranceWalk)->exeFile());
        const auto sent =
            server().requests(u"GET"_s, u"/packages/26/"_s + server().gameVersion(26) + u".zip"_s);
        // The network layer may send a request again on its own; what counts is how the launcher
        // went on after the cut.
        QVERIFY(sent.size() >= 2);
        QVERIFY(!sent[0].hasHeader("Range"));
        int ranged = 0;
        for (const RecordedRequest& request : sent) {
            if (!request.hasHeader("Range"))
                continue;
            ++ranged;
            QCOMPARE(request.header("Range"), QByteArray("bytes=1000000-"));
            QVERIFY(request.hasHeader("If-Range"));
        }
        QCOMPARE(ranged, ranges ? 1 : 0);
        verifyNoLeftovers();
    }

    void zipSlipPackageWritesNothingOutside() {
        createLoaded();
        // The full load keeps an offline copy of the catalogue beside the games, written a moment
        // after the load: it is there before the package is.
        QTRY_VERIFY(QFile::exists(OfflineCatalogue::path()));
        scenario({{"failing_package", "zip-slip"}});
        const QString root = QFileInfo(folder()).absolutePath();
        const QStringList before = filesUnder(root);
        install(kBalloonPop);
        QVERIFY(unhandled_.isEmpty());
        QVERIFY(recordOf(kBalloonPop));
        QVERIFY(recordOf(kBalloonPop)->exeFile());
        QVERIFY(!QFile::exists(u"/tmp/tovalin-escape.txt"_s));
        // Everything new lies inside the installation folder (or is the package).
        for (const QString& path : filesUnder(root)) {
            if (before.contains(path))
                continue;
            const QString absolute = root + u'/' + path;
            QVERIFY2(absolute.startsWith(installation(kBalloonPop) + u'/') ||
                         absolute == folder() + u"/2-game.zip"_s ||
                         absolute == installation(kBalloonPop),
                     qPrintable(path));
        }
    }
};

QTEST_GUILESS_MAIN(GameListNotifierTest)
#include "game_list_notifier_test.moc"
