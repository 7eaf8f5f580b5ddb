// The home screen's queue panel over the real container: "No app selected", ids whose game left
// the catalogue stay queued but unseen, a drag's positions and where a drop lands on a list that
// scrolls, the entries' numbers, the delete cross, GO's overlay.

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
#include <QDragEnterEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSet>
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

    // Each entry shows its place in the order GO follows (1, 2, 3, ...) beside its tile, and
    // assistive technology reads it with the name.
    void entriesShowTheirPlace() {
        Providers& providers = Providers::instance();
        LoginUserNotifier& session = providers.loginUserNotifier();
        QTRY_VERIFY(session.state().user);
        GameListNotifier& games = providers.gameListNotifier();
        QTRY_VERIFY(!games.state().games.isEmpty());
        LaunchQueuePanel panel(&games, &session);
        panel.resize(320, 900);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        TestSupport::runTask(providers.launchReservedGameListNotifier()->saveBookmark({3, 1, 2}));
        QTRY_COMPARE(panel.queueModel()->rowCount(), 3);
        QListView* list = panel.list();
        const QImage shown = list->viewport()->grab().toImage();
        const int tileWidth = list->viewport()->width() * 68 / 100;
        QList<QImage> places;
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = panel.queueModel()->index(row);
            const QRect rect = list->visualRect(index);
            // The band left of the tile.
            const QImage place = shown.copy(
                QRect(rect.left(), rect.top(), (rect.width() - tileWidth) / 2, rect.height()));
            QSet<QRgb> colours;
            for (int y = 0; y < place.height(); ++y)
                for (int x = 0; x < place.width(); ++x)
                    colours.insert(place.pixel(x, y));
            QVERIFY2(colours.size() > 2, qPrintable(QString::number(row)));
            for (const QImage& other : std::as_const(places))
                QVERIFY(other != place);
            places << place;
            QCOMPARE(index.data(Qt::AccessibleTextRole).toString(),
                     QString::number(row + 1) + u". "_s + index.data(Qt::DisplayRole).toString());
        }
        QVERIFY(unhandled_.isEmpty());
    }

    // A drag over a list that scrolls meanwhile lands where the pointer is: above an entry over
    // its upper half, below it over its lower half, on either side of its middle. Eight entries
    // in a panel that shows two at a time; the drag starts on one entry, the list scrolls to the
    // other, and the drop comes there.
    void dragLandsWhereThePointerIs_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("over");
        QTest::addColumn<bool>("upperHalf");
        QTest::addColumn<bool>("rightSide");
        QTest::addColumn<QList<qint64>>("queue");
        const QList<qint64> twoUp{1, 2, 3, 4, 5, 8, 6, 7};
        const QList<qint64> twoDown{1, 3, 4, 2, 5, 6, 7, 8};
        QTest::newRow("two up: upper half of the entry, left") << 7 << 5 << true << false << twoUp;
        QTest::newRow("two up: upper half of the entry, right") << 7 << 5 << true << true << twoUp;
        QTest::newRow("two up: lower half of the entry above, right")
            << 7 << 4 << false << true << twoUp;
        QTest::newRow("two down: lower half of the entry, left")
            << 1 << 3 << false << false << twoDown;
        QTest::newRow("two down: lower half of the entry, right")
            << 1 << 3 << false << true << twoDown;
        QTest::newRow("two down: upper half of the entry below, left")
            << 1 << 4 << true << false << twoDown;
        QTest::newRow("onto itself")
            << 3 << 3 << true << true << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8};
    }
    void dragLandsWhereThePointerIs() {
        QFETCH(int, from);
        QFETCH(int, over);
        QFETCH(bool, upperHalf);
        QFETCH(bool, rightSide);
        QFETCH(QList<qint64>, queue);
        Providers& providers = Providers::instance();
        LoginUserNotifier& session = providers.loginUserNotifier();
        QTRY_VERIFY(session.state().user);
        GameListNotifier& games = providers.gameListNotifier();
        QTRY_VERIFY(!games.state().games.isEmpty());
        LaunchQueuePanel panel(&games, &session);
        panel.resize(320, 500);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        TestSupport::runTask(
            providers.launchReservedGameListNotifier()->saveBookmark({1, 2, 3, 4, 5, 6, 7, 8}));
        QTRY_COMPARE(panel.queueModel()->rowCount(), 8);
        QListView* list = panel.list();
        QWidget* viewport = list->viewport();
        QVERIFY(list->verticalScrollBar()->maximum() > 0);

        // The drag starts on `from`, scrolled into view.
        const QModelIndex dragged = panel.queueModel()->index(from);
        list->scrollTo(dragged);
        list->setCurrentIndex(dragged);
        std::unique_ptr<QMimeData> data(panel.queueModel()->mimeData({dragged}));
        QVERIFY(data);
        const auto send = [viewport, &data](QEvent::Type type, QPoint at) {
            if (type == QEvent::Drop) {
                QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
                QCoreApplication::sendEvent(viewport, &drop);
                return drop.isAccepted();
            }
            QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {}, type);
            QCoreApplication::sendEvent(viewport, &move);
            return move.isAccepted();
        };
        QVERIFY(send(QEvent::DragEnter, list->visualRect(dragged).center()));
        // The list scrolls to the entry pointed at (as it does by itself near its edges).
        const QModelIndex target = panel.queueModel()->index(over);
        list->scrollTo(target, QAbstractItemView::PositionAtCenter);
        const QRect rect = list->visualRect(target);
        QVERIFY(viewport->rect().contains(rect.center()));
        const QPoint at(
            rightSide ? rect.right() - rect.width() / 5 : rect.left() + rect.width() / 5,
            upperHalf ? rect.top() + rect.height() / 4 : rect.bottom() - rect.height() / 4);
        QVERIFY(send(QEvent::DragMove, at));
        // A line across the tiles shows where the entry will land.
        const int gap = upperHalf ? over : over + 1;
        const int lineY = gap < 8 ? list->visualRect(panel.queueModel()->index(gap)).top()
                                  : list->visualRect(panel.queueModel()->index(7)).bottom() + 1;
        const QImage shown = viewport->grab().toImage();
        QCOMPARE(shown.pixelColor(viewport->width() / 2, std::max(0, lineY - 1)).name(),
                 u"#1e88e5"_s);
        send(QEvent::Drop, at);
        QTRY_COMPARE(stored(), queue);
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
