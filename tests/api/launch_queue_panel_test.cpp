// The home screen's queue panel over the real container: "No app selected", ids whose game left
// the catalogue stay queued but unseen, a drag's positions, the delete cross, GO's overlay.

#include "api_test_environment.h"

#include "data/repository/bookmark_repository_impl.h"
#include "providers.h"
#include "support/async.h"
#include "support/task_runner.h"
#include "view/component/game/launch_queue_panel.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/launch_reserved_game_list_notifier.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kFacilityAccount = 100;
} // namespace

class LaunchQueuePanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    QList<std::exception_ptr> unhandled_;

    QList<qint64> stored() {
        return TestSupport::runTask(
                   BookmarkRepositoryImpl().findOrCreateByAppUserId(kFacilityAccount))
            .gameIds;
    }

private slots:
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        env_->storeLogin(kFacilityAccount);
        unhandled_.clear();
        Async::setFailureHandler([this](std::exception_ptr e) { unhandled_ << e; });
        Providers::setInstance(std::make_unique<Providers>());
    }

    void cleanup() {
        Providers::setInstance(nullptr);
        env_.reset();
    }

    void panelShowsTheQueue() {
        Providers& providers = Providers::instance();
        LoginUserNotifier& session = providers.loginUserNotifier();
        QTRY_VERIFY(session.state().user);
        GameListNotifier& games = providers.gameListNotifier();
        QTRY_VERIFY(!games.state().games.isEmpty());
        LaunchQueuePanel panel(&games, &session);
        panel.resize(320, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto* empty = panel.findChild<QLabel*>(u"launchQueueEmpty"_s);
        QVERIFY(empty);
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->text(), u"No app selected"_s);

        // 9999 is not in the catalogue: kept in the queue, not shown.
        const auto queue = providers.launchReservedGameListNotifier();
        TestSupport::runTask(queue->saveBookmark({9999, 2, 3}));
        QTRY_COMPARE(panel.queueModel()->rowCount(), 2);
        QVERIFY(!empty->isVisible());
        QVERIFY(panel.list()->isVisible());
        QCOMPARE(panel.queueModel()->data(panel.queueModel()->index(0), Qt::DisplayRole).toString(),
                 env_->server().seed().game(2)->name);

        // A filter change leaves the queue as it is: no rebuild, the same entries.
        QSignalSpy rebuilt(panel.queueModel(), &QAbstractItemModel::modelReset);
        TestSupport::runTask(games.setSensorIds({3}));
        TestSupport::runTask(games.setSensorIds({}));
        QCOMPARE(rebuilt.size(), 0);
        QCOMPARE(panel.queueModel()->rowCount(), 2);

        // A drag of the first shown entry below the second moves that game, whatever is unseen.
        QVERIFY(panel.queueModel()->moveRows({}, 0, 1, {}, 2));
        QTRY_COMPARE(stored(), (QList<qint64>{9999, 3, 2}));
        QVERIFY(panel.queueModel()->moveRows({}, 1, 1, {}, 0));
        QTRY_COMPARE(stored(), (QList<qint64>{9999, 2, 3}));

        // The delete cross of the first shown entry.
        const QRect first = panel.list()->visualRect(panel.queueModel()->index(0));
        const int width = panel.list()->viewport()->width() * 68 / 100;
        const int left = first.left() + (first.width() - width) / 2;
        const int button = std::max(20, width / 9);
        const int margin = std::max(4, width / 40);
        const QPoint cross(left + width - margin - button / 2,
                           first.top() + 5 + margin + button + margin / 2 + button / 2);
        QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, cross);
        QTRY_COMPARE(stored(), (QList<qint64>{9999, 3}));

        // GO: the overlay comes and goes.
        LoadingStateNotifier& loading = providers.loadingStateNotifier();
        TestSupport::runTask(queue->saveBookmark({}));
        QTRY_VERIFY(empty->isVisible());
        auto* go = panel.findChild<QAbstractButton*>(u"launchButton"_s);
        QVERIFY(go);
        QCOMPARE(go->text(), u"OK"_s);
        go->click();
        QTRY_VERIFY(!loading.state().isLoading);
        QVERIFY(unhandled_.isEmpty());
    }

    // Without a mouse: the entry's menu moves it and takes it out, Delete takes it out, the
    // keyboard stays on the moved game, and texts and names follow the language.
    void entriesMoveAndLeaveByKeyboard() {
        Providers& providers = Providers::instance();
        LoginUserNotifier& session = providers.loginUserNotifier();
        QTRY_VERIFY(session.state().user);
        GameListNotifier& games = providers.gameListNotifier();
        QTRY_VERIFY(!games.state().games.isEmpty());
        LaunchQueuePanel panel(&games, &session);
        panel.resize(320, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const auto queue = providers.launchReservedGameListNotifier();
        TestSupport::runTask(queue->saveBookmark({2, 9999, 3, 4}));
        QTRY_COMPARE(panel.queueModel()->rowCount(), 3);
        QListView* list = panel.list();
        QCOMPARE(list->accessibleName(), u"Launch queue"_s);
        list->setFocus();

        // The menu of the entry in `row`: its texts, and the action called `choice` triggered.
        const auto menuOf = [list](int row, const QString& choice = {}) {
            list->setCurrentIndex(list->model()->index(row, 0));
            QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
            QStringList texts;
            QMenu* menu = list->findChild<QMenu*>(u"queueEntryMenu"_s);
            if (!menu)
                return texts;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                texts << action->text();
                if (action->text() == choice)
                    chosen = action;
            }
            if (chosen)
                chosen->trigger();
            menu->close();
            delete menu;
            return texts;
        };
        const auto gameIn = [list](int row) {
            return list->model()->index(row, 0).data(LaunchQueueModel::GameIdRole).toLongLong();
        };
        QCOMPARE(menuOf(0), (QStringList{u"Move down"_s, u"Remove from queue"_s}));
        QCOMPARE(menuOf(2), (QStringList{u"Move up"_s, u"Remove from queue"_s}));
        QCOMPARE(menuOf(1, u"Move down"_s),
                 (QStringList{u"Move up"_s, u"Move down"_s, u"Remove from queue"_s}));
        QTRY_COMPARE(stored(), (QList<qint64>{2, 9999, 4, 3}));
        QTRY_COMPARE(gameIn(list->currentIndex().row()), qint64(3));
        menuOf(1, u"Move up"_s);
        QTRY_COMPARE(stored(), (QList<qint64>{4, 2, 9999, 3}));
        QTRY_COMPARE(gameIn(list->currentIndex().row()), qint64(4));
        menuOf(2, u"Remove from queue"_s);
        QTRY_COMPARE(stored(), (QList<qint64>{4, 2, 9999}));
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Delete);
        QTRY_COMPARE(stored(), (QList<qint64>{2, 9999}));

        TestSupport::runTask(session.changeLanguage(Language::JAPANESE));
        QTRY_COMPARE(list->accessibleName(), u"起動リスト"_s);
        QTRY_COMPARE(panel.queueModel()->rowCount(), 1);
        QCOMPARE(menuOf(0), (QStringList{u"起動リストから削除"_s}));
        QVERIFY(unhandled_.isEmpty());
    }
};

QTEST_MAIN(LaunchQueuePanelTest)
#include "launch_queue_panel_test.moc"
