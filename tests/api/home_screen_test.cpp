// The home screen as a person uses it, offscreen, in the whole program against the demo service
// with real installed demo programs: GO runs the queue under the loading overlay and shows what
// went wrong, the queue panel follows the player switched in and back, the catalogue's clock
// repaints nothing, a filter change keeps the grid's place, and the keyboard walks the grid and
// queues the current tile.

#include "api_test_environment.h"

#include "app.h"
#include "data/app_context.h"
#include "data/offline_catalogue.h"
#include "data/repository/bookmark_repository_impl.h"
#include "data/repository/saved_game_binary_repository_impl.h"
#include "providers.h"
#include "router.h"
#include "support/async.h"
#include "support/game_processes.h"
#include "support/task_runner.h"
#include "view/component/app_indicator.h"
#include "view/component/game/game_list_model.h"
#include "view/component/game/launch_queue_panel.h"
#include "view/component/my_alert_dialog.h"
#include "view/component/switch_user/app_user_list.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/launch_reserved_game_list_notifier.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kFacilityAccount = 100;
constexpr qint64 kPlayer = 201;
// Seed games: small packages, open to the facility's plan.
constexpr qint64 kBalloonPop = 2;
constexpr qint64 kFruitPicker = 3;
// Exits with code 3.
constexpr qint64 kSnowballStack = 19;

QWidget* page() {
    return Router::instance().currentPage();
}

template <typename T> T* child(const QString& name) {
    return page() ? page()->findChild<T*>(name) : nullptr;
}

LoginUserNotifier& session() {
    return Providers::instance().loginUserNotifier();
}

QStringList alertTexts(const QWidget* root) {
    QStringList texts;
    for (const MyAlertDialog* dialog : root->window()->findChildren<MyAlertDialog*>()) {
        if (!dialog->isVisible())
            continue;
        if (const auto* label = dialog->findChild<QLabel*>(u"alertText"_s))
            texts << label->text();
    }
    return texts;
}

QStringList entryNames(const QList<qint64>& gameIds) {
    QStringList names;
    for (const qint64 id : gameIds)
        names << u"queueEntry_"_s + QString::number(id);
    return names;
}

// The entries the queue panel shows, in order; none while it shows "No app selected".
QStringList shownQueue() {
    const auto* list = child<QListView>(u"launchQueueList"_s);
    const auto* empty = child<QLabel>(u"launchQueueEmpty"_s);
    QStringList names;
    if (!list || !empty || empty->isVisible() || !list->isVisible())
        return names;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        names << list->model()->index(row, 0).data(LaunchQueueModel::RowNameRole).toString();
    return names;
}

// Paints of the watched viewports, each counted under the view's name.
struct PaintCounter : QObject {
    QHash<QString, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched->parent()->objectName()];
        return false;
    }
};
} // namespace

class HomeScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestEnvironment> env_;
    std::unique_ptr<App> app_;
    AuthPtr login_;
    QTemporaryDir workDir_;

    // The facility account's home screen, its catalogue loaded and the important notice it opens
    // with closed, as a person would first.
    bool startHome() {
        login_ = env_->storeLogin(kFacilityAccount);
        app_ = std::make_unique<App>(Language::ENGLISH);
        app_->resize(1280, 720);
        app_->show();
        const bool loaded = QTest::qWaitFor(
            [] {
                const auto* grid = child<QListView>(u"gameList"_s);
                const auto* noticesOk = child<QAbstractButton>(u"informationOkButton"_s);
                return session().state().facilityUsers.size() == 4 &&
                       Router::instance().location() == u"/" && grid &&
                       grid->model()->rowCount() > 0 && child<QListView>(u"launchQueueList"_s) &&
                       noticesOk && noticesOk->isVisible();
            },
            10000);
        if (!loaded)
            return false;
        QTest::mouseClick(child<QAbstractButton>(u"informationOkButton"_s), Qt::LeftButton);
        return !child<QAbstractButton>(u"informationOkButton"_s)->isVisible();
    }

    // The home screen over 60 games, its grid scrolled half way down; none when it does not show.
    QListView* gridScrolledHalfWay() {
        DevServer& server = env_->server();
        server.setScenario(server.scenario().patched({{"generated_games", 60}}));
        if (!startHome())
            return nullptr;
        auto* grid = child<QListView>(u"gameList"_s);
        QScrollBar* bar = grid ? grid->verticalScrollBar() : nullptr;
        if (!bar || !QTest::qWaitFor([bar] { return bar->maximum() > 0; }))
            return nullptr;
        bar->setValue(bar->maximum() / 2);
        return grid;
    }

    static bool install(qint64 gameId) {
        GameListNotifier& games = Providers::instance().gameListNotifier();
        QSignalSpy ended(&games, &GameListNotifier::downloadEnded);
        Async::startDetached(games.downloadBinary(gameId));
        return QTest::qWaitFor([&ended] { return !ended.isEmpty(); }, 20000) && installed(gameId);
    }

    static bool installed(qint64 gameId) {
        return TestSupport::runTask(SavedGameBinaryRepositoryImpl().findByGameId(gameId))
            .has_value();
    }

    static QString folderOf(qint64 gameId) {
        return GameListNotifier::installationPath(
            TestSupport::runTask(GameListNotifier::documentDir()), gameId);
    }

    // What the game's program wrote of its arguments; none when it never ran.
    static std::optional<QByteArray> argumentsOf(qint64 gameId) {
        QFile file(folderOf(gameId) + u"/arguments.txt"_s);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    static void queue(const QList<qint64>& gameIds) {
        TestSupport::runTask(
            Providers::instance().launchReservedGameListNotifier()->saveBookmark(gameIds));
    }

    static void press(const QString& name) { press(child<QAbstractButton>(name), name); }
    static void press(QAbstractButton* button, const QString& name = {}) {
        QVERIFY2(button, qPrintable(name));
        QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        QVERIFY(QDir::setCurrent(workDir_.path()));
        // Each demo program stays a moment after writing its arguments, as a game is played for
        // a while: the next one can start only after it has exited.
        qputenv("TOVALIN_DEMO_GAME_SECONDS", "0.5");
    }

    void init() { env_ = std::make_unique<ScreenTestEnvironment>(); }

    void cleanup() {
        GameListNotifier::setRefreshAgesForTesting(std::nullopt);
        app_.reset();
        env_.reset();
    }

    void goRunsTheQueue_data() {
        QTest::addColumn<QList<qint64>>("queued");
        // What is done to the first queued game's installation before the run.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QList<qint64>>("ran");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QList<qint64>>("lostRecords");
        const QList<qint64> none;
        // Not in catalogue order: the queue's order counts.
        const QList<qint64> both{kFruitPicker, kBalloonPop};
        QTest::newRow("both run in queue order") << both << QString() << both << QString() << none;
        QTest::newRow("second exits with code 3")
            << QList<qint64>{kBalloonPop, kSnowballStack} << QString()
            << QList<qint64>{kBalloonPop, kSnowballStack}
            << u"Process terminated with an error. Error code: 3"_s << none;
        QTest::newRow("first cannot start")
            << both << u"not executable"_s << none
            << u"Failed to launch app. Please download again.。"_s << QList<qint64>{kFruitPicker};
    }

    void goRunsTheQueue() {
        QFETCH(QList<qint64>, queued);
        QFETCH(QString, fixture);
        QFETCH(QList<qint64>, ran);
        QFETCH(QString, alert);
        QFETCH(QList<qint64>, lostRecords);
        QVERIFY(startHome());
        for (const qint64 gameId : queued)
            QVERIFY2(install(gameId), qPrintable(u"game "_s + QString::number(gameId)));
        if (fixture == u"not executable"_s) {
            QDir folder(folderOf(queued.first()));
            const QStringList programs = folder.entryList({u"*.exe"_s}, QDir::Files);
            QVERIFY(!programs.isEmpty());
            for (const QString& program : programs)
                QVERIFY(QFile::setPermissions(folder.filePath(program),
                                              QFile::ReadOwner | QFile::WriteOwner));
        }
        queue(queued);
        QTRY_COMPARE(shownQueue(), entryNames(queued));

        auto* barrier = child<QWidget>(u"loadingBarrier"_s);
        auto* label = child<QLabel>(u"loadingLabel"_s);
        QVERIFY(barrier && label);
        QVERIFY(!barrier->isVisible());
        // The overlay names the game that runs and its place in the run.
        QStringList named;
        for (qsizetype i = 0; i < queued.size(); ++i)
            named << u"Running: "_s + env_->server().seed().game(queued[i])->name + u" ("_s +
                         QString::number(i + 1) + u" of "_s + QString::number(queued.size()) +
                         u")"_s;
        press(u"launchButton"_s);
        // The press does not wait for the run; the overlay covers the screen at once.
        QVERIFY(barrier->isVisible());
        QCOMPARE(label->text(), named.first());

        // Which program wrote its arguments when, and what covered the screen at that moment.
        QList<qint64> started;
        QStringList overlays;
        const bool ended = QTest::qWaitFor(
            [&] {
                for (const qint64 gameId : queued) {
                    if (!started.contains(gameId) && argumentsOf(gameId)) {
                        started << gameId;
                        overlays << (barrier->isVisible() ? label->text() : u"no overlay"_s);
                    }
                }
                return !barrier->isVisible();
            },
            20000);
        QVERIFY(ended);
        QCOMPARE(started, ran);
        QCOMPARE(overlays, named.mid(0, ran.size()));
        const QByteArray expected = "path=\ntkn=" + login_->token.toUtf8() + '\n';
        for (const qint64 gameId : ran)
            QCOMPARE(argumentsOf(gameId).value_or("<never ran>"), expected);

        QTRY_COMPARE(alertTexts(app_.get()), alert.isEmpty() ? QStringList() : QStringList{alert});
        for (const qint64 gameId : queued)
            QTRY_COMPARE(installed(gameId), !lostRecords.contains(gameId));
        // The run leaves the queue as it was.
        QCOMPARE(shownQueue(), entryNames(queued));
    }

    // A game that does not end: after a while the overlay offers to stop it, by mouse, keyboard and
    // assistive technology alike, and closing the window asks first. Stopping ends the game with
    // its helper, starts nothing more and leaves the queue as it was.
    void hangingGameIsStopped_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("mouse") << u"mouse"_s;
        QTest::newRow("keyboard") << u"keyboard"_s;
        QTest::newRow("accessibility") << u"accessibility"_s;
        QTest::newRow("closing the window") << u"close"_s;
    }
    void hangingGameIsStopped() {
        QFETCH(QString, way);
        AppIndicator::setStopOfferDelayForTesting(std::chrono::milliseconds(400));
        const auto restore = qScopeGuard([] {
            AppIndicator::setStopOfferDelayForTesting(AppIndicator::kStopOfferDelay);
            qputenv("TOVALIN_DEMO_GAME_SECONDS", "0.5");
        });
        QVERIFY(startHome());
        QVERIFY(install(kBalloonPop));
        QVERIFY(install(kFruitPicker));
        const QList<qint64> queued{kBalloonPop, kFruitPicker};
        queue(queued);
        QTRY_COMPARE(shownQueue(), entryNames(queued));
        const QByteArray seconds = "86398.75";
        qputenv("TOVALIN_DEMO_GAME_SECONDS", seconds);

        press(u"launchButton"_s);
        auto* label = child<QLabel>(u"loadingLabel"_s);
        auto* stop = child<QAbstractButton>(u"stopGameButton"_s);
        QVERIFY(label && stop);
        QTRY_COMPARE(label->text(), u"Running: Balloon Pop (1 of 2)"_s);
        QTRY_COMPARE(TestSupport::liveGameProcesses({}, seconds), 1);
        // Offered once the same game has run for a while, with the keyboard moved onto it.
        QTRY_VERIFY(stop->isVisible());
        QTRY_VERIFY(stop->hasFocus());
        QCOMPARE(stop->text(), u"Stop this game"_s);
        QAccessibleInterface* named = QAccessible::queryAccessibleInterface(stop);
        QVERIFY(named);
        QCOMPARE(named->text(QAccessible::Name), u"Stop this game"_s);
        QCOMPARE(named->text(QAccessible::Description), u"Running: Balloon Pop (1 of 2)"_s);

        if (way == u"mouse"_s) {
            QTest::mouseClick(stop, Qt::LeftButton);
        } else if (way == u"keyboard"_s) {
            // Tab does not lead under the overlay.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), stop);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        } else if (way == u"accessibility"_s) {
            QAccessibleActionInterface* actions = named->actionInterface();
            QVERIFY(actions);
            actions->doAction(QAccessibleActionInterface::pressAction());
        } else {
            // Asked first: cancelling keeps both the window and the game.
            app_->close();
            QPointer<QMessageBox> question =
                app_->findChild<QMessageBox*>(u"closeWhileGameRunsQuestion"_s);
            QTRY_VERIFY(question && question->isVisible());
            QCOMPARE(question->text(), u"A game is running. Stop it and close the window?"_s);
            QTest::keyClick(question, Qt::Key_Escape);
            QTRY_VERIFY(!question);
            QVERIFY(app_->isVisible());
            QCOMPARE(TestSupport::liveGameProcesses({}, seconds), 1);
            app_->close();
            question = app_->findChild<QMessageBox*>(u"closeWhileGameRunsQuestion"_s);
            QTRY_VERIFY(question && question->isVisible());
            press(question->findChild<QAbstractButton*>(u"stopAndCloseButton"_s));
            QTRY_VERIFY(!app_->isVisible());
        }

        QTRY_COMPARE(TestSupport::liveGameProcesses({}, seconds), 0);
        QTRY_VERIFY(!Providers::instance().loadingStateNotifier().state().isLoading);
        QVERIFY(!argumentsOf(kFruitPicker));
        const QString told = u"The game was stopped; the remaining games were not started."_s;
        if (way == u"close"_s) {
            // Told in the window closed, which the launcher leaves at once.
            const auto toldThere = [this, &told] {
                const QList<QLabel*> texts = app_->findChildren<QLabel*>(u"alertText"_s);
                return std::any_of(texts.cbegin(), texts.cend(),
                                   [&told](const QLabel* text) { return text->text() == told; });
            };
            QTRY_VERIFY(toldThere());
        } else {
            QVERIFY(!child<QWidget>(u"loadingBarrier"_s)->isVisible());
            QTRY_COMPARE(alertTexts(app_.get()), QStringList{told});
            QCOMPARE(shownQueue(), entryNames(queued));
        }
    }

    // The service out of reach, at a start or in the middle of a session: with a stored login and
    // the offline copy of its catalogue, the installed games can still be played, and the session
    // returns online by itself once the service answers again.
    void offlineStarts_data() {
        QTest::addColumn<QString>("start");
        QTest::newRow("no stored login") << u"no stored login"_s;
        QTest::newRow("stored login") << u"stored login"_s;
        QTest::newRow("player switched in") << u"player switched in"_s;
        QTest::newRow("service back while offline") << u"service back"_s;
    }
    void offlineStarts() {
        QFETCH(QString, start);
        LoginUserNotifier::setOfflineRetriesForTesting(
            std::pair{std::chrono::milliseconds(200), std::chrono::milliseconds(400)});
        const auto restore =
            qScopeGuard([] { LoginUserNotifier::setOfflineRetriesForTesting(std::nullopt); });
        // Online first: the catalogue loaded is kept as the offline copy.
        QVERIFY(startHome());
        QVERIFY(install(kBalloonPop));
        QTRY_VERIFY(QFile::exists(OfflineCatalogue::path()));
        DevServer& server = env_->server();
        const quint16 port = server.port();
        QString token = login_->token;
        if (start == u"player switched in"_s) {
            TestSupport::runTask(session().switchUser(kPlayer));
            QTRY_VERIFY(session().state().temporaryAuth && session().state().temporaryAuth->auth);
            token = session().state().temporaryAuth->auth->token;
            QTRY_VERIFY(session().state().user && session().state().user->id == kPlayer);
            queue({kBalloonPop});
            QTRY_COMPARE(shownQueue(), entryNames({kBalloonPop}));
            // The line goes down; the session finds out at its next exchange.
            server.stop();
            Async::startDetached(session().sync());
        } else {
            queue({kBalloonPop});
            server.stop();
            if (start == u"no stored login"_s)
                TestSupport::runTask(AppContext::setAuth(nullptr));
            // The launcher starts again.
            app_.reset();
            Providers::setInstance(std::make_unique<Providers>());
            app_ = std::make_unique<App>(Language::ENGLISH);
            app_->resize(1280, 720);
            app_->show();
        }
        QTRY_COMPARE_WITH_TIMEOUT(Router::instance().location(), u"/unreachable"_s, 15000);
        auto* use = child<QAbstractButton>(u"useInstalledGamesButton"_s);
        QVERIFY(use);
        if (start == u"no stored login"_s) {
            QVERIFY(!TestSupport::runTask(LoginUserNotifier::canGoOffline()));
            QCoreApplication::processEvents();
            QVERIFY(!use->isVisible());
            return;
        }
        QTRY_VERIFY(use->isVisible());
        QCOMPARE(use->accessibleName(), u"Use installed games"_s);
        // By mouse, by the accessibility interface, by keyboard.
        if (start == u"stored login"_s) {
            press(use);
        } else if (start == u"player switched in"_s) {
            QAccessibleInterface* named = QAccessible::queryAccessibleInterface(use);
            QVERIFY(named && named->actionInterface());
            named->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            use->setFocus(Qt::TabFocusReason);
            QTest::keyClick(use, Qt::Key_Space);
        }

        QTRY_COMPARE(Router::instance().location(), u"/"_s);
        QTRY_VERIFY(session().state().offline);
        auto* banner = child<QWidget>(u"offlineBanner"_s);
        QTRY_VERIFY(banner && banner->isVisible());
        QCOMPARE(child<QLabel>(u"offlineMessage"_s)->text(),
                 u"Offline: only installed games can be started. Downloads and changes are "
                 u"unavailable."_s);
        // Only the installed game; the queue as it was.
        auto* grid = child<QListView>(u"gameList"_s);
        QTRY_VERIFY(grid && grid->model()->rowCount() == 1);
        QCOMPARE(grid->model()->index(0, 0).data(GameListModel::GameIdRole).toLongLong(),
                 kBalloonPop);
        QTRY_COMPARE(shownQueue(), entryNames({kBalloonPop}));
        // What needs the service says why it cannot be used.
        for (const QString& name : {u"criteriaSensorButton"_s, u"criteriaResetButton"_s}) {
            auto* control = child<QAbstractButton>(name);
            QVERIFY2(control, qPrintable(name));
            QVERIFY2(!control->isEnabled(), qPrintable(name));
            QCOMPARE(control->toolTip(), u"Unavailable while offline."_s);
            QCOMPARE(control->accessibleDescription(), u"Unavailable while offline."_s);
        }

        if (start == u"service back"_s) {
            server.start(port);
            QTRY_VERIFY_WITH_TIMEOUT(!session().state().offline, 15000);
            QTRY_VERIFY(!banner->isVisible());
            QTRY_VERIFY(grid->model()->rowCount() > 1);
            QVERIFY(child<QAbstractButton>(u"criteriaSensorButton"_s)->isEnabled());
            QTRY_COMPARE(shownQueue(), entryNames({kBalloonPop}));
            return;
        }
        // GO plays the installed game with the login of the moment.
        press(u"launchButton"_s);
        QTRY_COMPARE(argumentsOf(kBalloonPop).value_or("<never ran>"),
                     "path=\ntkn=" + token.toUtf8() + '\n');
        QTRY_VERIFY(!Providers::instance().loadingStateNotifier().state().isLoading);
        QVERIFY(session().state().offline);
    }

    void queuePanelFollowsThePlayer() {
        BookmarkRepositoryImpl store;
        TestSupport::runTask(store.save(kFacilityAccount, {kBalloonPop, kFruitPicker}));
        TestSupport::runTask(store.save(kPlayer, {kSnowballStack}));
        QVERIFY(startHome());
        const QStringList facilityQueue = entryNames({kBalloonPop, kFruitPicker});
        QTRY_COMPARE(shownQueue(), facilityQueue);

        // The player dialog of the header switches to the player.
        press(u"switchPlayerButton"_s);
        AppUserList* players = nullptr;
        QTRY_VERIFY((players = app_->findChild<AppUserList*>()) && players->isVisible());
        const QModelIndex row = players->rowNamed(u"appUserRow_"_s + QString::number(kPlayer));
        QVERIFY(row.isValid());
        QTest::mouseClick(players->viewport(), Qt::LeftButton, {},
                          players->visualRect(row).center());
        QTRY_VERIFY_WITH_TIMEOUT(session().state().user && session().state().user->id == kPlayer,
                                 5000);
        QTRY_COMPARE(shownQueue(), entryNames({kSnowballStack}));

        // The account menu's Logout returns to the facility and its queue.
        press(u"profileMenuButton"_s);
        QAbstractButton* logout = nullptr;
        QTRY_VERIFY((logout = app_->findChild<QAbstractButton*>(u"menuLogout"_s)) &&
                    logout->isVisible());
        QTest::mouseClick(logout, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            session().state().user && session().state().user->id == kFacilityAccount, 5000);
        QTRY_COMPARE(shownQueue(), facilityQueue);
        QCOMPARE(alertTexts(app_.get()), QStringList());
    }

    void clockTickRepaintsNothing() {
        QVERIFY(startHome());
        QVERIFY(install(kBalloonPop));
        QVERIFY(install(kFruitPicker));
        queue({kBalloonPop, kFruitPicker});
        QTRY_COMPARE(shownQueue(), entryNames({kBalloonPop, kFruitPicker}));
        auto* grid = child<QListView>(u"gameList"_s);
        auto* queueList = child<QListView>(u"launchQueueList"_s);
        QVERIFY(grid && queueList);
        PaintCounter counter;
        grid->viewport()->installEventFilter(&counter);
        queueList->viewport()->installEventFilter(&counter);

        // What the start set in motion (pictures arriving, first paints) settles first: a window
        // longer than a tick without a paint.
        for (int round = 0; round < 10; ++round) {
            counter.paints.clear();
            QTest::qWait(1200);
            if (counter.paints.isEmpty())
                break;
        }

        GameListNotifier& games = Providers::instance().gameListNotifier();
        QList<quint32> published;
        const QMetaObject::Connection spy = connect(
            &games, &GameListNotifier::fieldsChanged, this,
            [&published](GameListState::Fields fields) { published << quint32(fields.toInt()); });
        counter.paints.clear();
        QTRY_VERIFY_WITH_TIMEOUT(published.size() >= 3, 5000);
        // Let whatever the last tick asked for be painted.
        QTest::qWait(50);
        disconnect(spy);
        QCOMPARE(published, QList<quint32>(published.size(), GameListState::DateTime));
        QCOMPARE(counter.paints.value(u"gameList"_s), 0);
        QCOMPARE(counter.paints.value(u"launchQueueList"_s), 0);

        // The counter sees the paints of a real change in either view.
        TestSupport::runTask(games.toggleFavorite(kBalloonPop));
        queue({kFruitPicker});
        QTRY_VERIFY(counter.paints.value(u"gameList"_s) > 0);
        QTRY_VERIFY(counter.paints.value(u"launchQueueList"_s) > 0);
    }

    // A catalogue change is looked for when the window comes back to the front after a while; the
    // grid keeps its place whether a version changed or a game was added.
    void catalogueChangesKeepTheGridWhereItWas() {
        QListView* grid = gridScrolledHalfWay();
        QVERIFY(grid);
        QScrollBar* bar = grid->verticalScrollBar();
        DevServer& server = env_->server();
        const auto topGame = [grid] {
            return grid->indexAt(QPoint(grid->viewport()->width() / 2, grid->spacing() + 1))
                .data(GameListModel::GameIdRole)
                .toLongLong();
        };
        const qint64 top = topGame();
        const int position = bar->value();
        GameListNotifier& games = Providers::instance().gameListNotifier();
        GameListNotifier::setRefreshAgesForTesting(
            GameListNotifier::RefreshAges{std::chrono::milliseconds(0), std::chrono::hours(1)});
        const auto activate = [this] {
            QApplication::setActiveWindow(nullptr);
            QApplication::setActiveWindow(app_->window());
        };

        const QString published = server.bumpGameVersion(int(top));
        const auto shownVersion = [&games, top] {
            for (const Game& game : games.state().games) {
                if (game.id == top)
                    return game.latestBinary.version.toString();
            }
            return QString();
        };
        const qsizetype searches = server.requests(u"GET"_s, u"/v1/games/search"_s).size();
        activate();
        QTRY_VERIFY(server.requests(u"GET"_s, u"/v1/games/search"_s).size() > searches);
        QTRY_COMPARE(shownVersion(), published);
        QCOMPARE(bar->value(), position);

        server.setScenario(server.scenario().patched({{"generated_games", 61}}));
        const qsizetype shown = grid->model()->rowCount();
        activate();
        QTRY_COMPARE(grid->model()->rowCount(), shown + 1);
        QCOMPARE(topGame(), top);
        QVERIFY(bar->value() > 0);
        GameListNotifier::setRefreshAgesForTesting(std::nullopt);
    }

    // A filter change moves rows in and out of the grid instead of rebuilding it: the view keeps
    // its scroll position as far as the rows left allow, and its current tile while its game
    // stays shown.
    void filterChangesKeepTheGridWhereItWas() {
        QListView* grid = gridScrolledHalfWay();
        QVERIFY(grid);
        QScrollBar* bar = grid->verticalScrollBar();
        const int position = bar->value();
        QAbstractItemModel* rows = grid->model();
        // The last game the sensor filter keeps: its tile stays current.
        GameListNotifier& games = Providers::instance().gameListNotifier();
        QTRY_VERIFY(!games.state().sensors.isEmpty());
        const qint64 sensorId = games.state().sensors.first().id();
        QModelIndex kept;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row, 0);
            for (const Sensor& sensor : GameListModel::tileAt(index)->game.sensors) {
                if (sensor.id() == sensorId)
                    kept = index;
            }
        }
        QVERIFY(kept.isValid());
        const qint64 keptId = kept.data(GameListModel::GameIdRole).toLongLong();
        grid->setCurrentIndex(kept);
        bar->setValue(position);
        QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        const int shown = rows->rowCount();

        TestSupport::runTask(games.setSensorIds({sensorId}));
        QVERIFY(rows->rowCount() < shown);
        QVERIFY(!removed.isEmpty());
        QCOMPARE(grid->currentIndex().data(GameListModel::GameIdRole).toLongLong(), keptId);
        QTRY_COMPARE(bar->value(), std::min(position, bar->maximum()));

        bar->setValue(bar->maximum());
        const int narrowed = bar->value();
        TestSupport::runTask(games.setSensorIds({}));
        QCOMPARE(rows->rowCount(), shown);
        QVERIFY(!inserted.isEmpty());
        QCOMPARE(grid->currentIndex().data(GameListModel::GameIdRole).toLongLong(), keptId);
        QTRY_COMPARE(bar->value(), narrowed);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(alertTexts(app_.get()), QStringList());
    }

    void keyboardMovesAndQueues() {
        QVERIFY(startHome());
        auto* grid = child<QListView>(u"gameList"_s);
        QVERIFY(grid);
        const auto idAt = [grid](int row) {
            return grid->model()->index(row, 0).data(GameListModel::GameIdRole).toLongLong();
        };
        // Four tiles a row: Right, then Down, lands on the sixth tile.
        QVERIFY(install(idAt(1)));
        QVERIFY(install(idAt(5)));
        QTRY_VERIFY(child<QLabel>(u"launchQueueEmpty"_s)->isVisible());
        app_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app_.get()));
        grid->setFocus(Qt::OtherFocusReason);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        const auto current = [grid] { return grid->currentIndex().row(); };

        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(current(), 1);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(current(), 5);
        QTest::keyClick(grid, Qt::Key_Return);
        QTRY_COMPARE(shownQueue(), entryNames({idAt(5)}));

        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(current(), 1);
        QTest::keyClick(grid, Qt::Key_Enter);
        QTRY_COMPARE(shownQueue(), entryNames({idAt(5), idAt(1)}));
        QCOMPARE(alertTexts(app_.get()), QStringList());
    }
};

QTEST_MAIN(HomeScreenTest)
#include "home_screen_test.moc"
