// The grid's model over the catalogue and the filter over it: a publication reaches only the rows
// it changed; a clock tick reaches none; a change of the filter removes and inserts rows.

#include "api_test_environment.h"

#include "data/api/api_client.h"
#include "data/binary_downloader.h"
#include "data/json_cache_manager.h"
#include "data/repository/app_log_repository_impl.h"
#include "data/repository/body_part_repository_impl.h"
#include "data/repository/bookmark_repository_impl.h"
#include "data/repository/game_repository_impl.h"
#include "data/repository/move_repository_impl.h"
#include "data/repository/saved_game_binary_repository_impl.h"
#include "data/repository/sensor_repository_impl.h"
#include "data/repository/user_repository_impl.h"
#include "support/async.h"
#include "support/task_runner.h"
#include "view/component/game/game_list.h"
#include "view/component/game/game_list_filter_model.h"
#include "view/component/game/game_list_model.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class GameListModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    std::shared_ptr<GameListNotifier> notifier_;
    QList<std::exception_ptr> unhandled_;

    // Rows named by dataChanged signals, first..last each.
    static QList<QPair<int, int>> ranges(const QSignalSpy& spy) {
        QList<QPair<int, int>> found;
        for (const auto& signal : spy)
            found.append({signal.at(0).toModelIndex().row(), signal.at(1).toModelIndex().row()});
        return found;
    }

    void makeNotifier() {
        if (notifier_)
            notifier_->retire();
        notifier_ = makeGameListNotifier();
        QTRY_VERIFY(!notifier_->state().games.isEmpty());
        QTRY_VERIFY(!notifier_->state().sensors.isEmpty() && !notifier_->state().moves.isEmpty() &&
                    !notifier_->state().bodyParts.isEmpty());
    }

private slots:
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        env_->storeLogin(100);
        JsonCacheManager::resetForTesting();
        unhandled_.clear();
        Async::setFailureHandler([this](std::exception_ptr e) { unhandled_ << e; });
        makeNotifier();
    }

    void cleanup() {
        notifier_->retire();
        notifier_.reset();
        env_.reset();
    }

    void publicationsReachOnlyTheirRows() {
        GameListModel catalogue(notifier_.get(), nullptr);
        GameListFilterModel model(notifier_.get(), &catalogue);
        const auto tile = [&model](int row) { return *GameListModel::tileAt(model.index(row, 0)); };
        QCOMPARE(model.rowCount(), notifier_->state().gamesToShow().size());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        // Two clock ticks: nothing.
        QSignalSpy ticks(notifier_.get(), &GameListNotifier::fieldsChanged);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 3000);
        QVERIFY(changed.isEmpty() && reset.isEmpty());

        // A favourite: its row only.
        const int row = 3;
        const qint64 id = model.data(model.index(row, 0), GameListModel::GameIdRole).toLongLong();
        const bool was = tile(row).game.isFavorite;
        TestSupport::runTask(notifier_->toggleFavorite(id));
        QCOMPARE(ranges(changed), (QList<QPair<int, int>>{{row, row}}));
        QCOMPARE(tile(row).game.isFavorite, !was);
        changed.clear();

        // A download: its row, as the progress comes and goes, and the record arrives.
        QSignalSpy ended(notifier_.get(), &GameListNotifier::downloadEnded);
        Async::startDetached(notifier_->downloadBinary(id));
        QVERIFY(tile(row).progress.has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 20000);
        QVERIFY(!changed.isEmpty());
        for (const auto& [first, last] : ranges(changed)) {
            QCOMPARE(first, row);
            QCOMPARE(last, row);
        }
        QVERIFY(tile(row).savedGameBinary);
        QCOMPARE(tile(row).downloadStatus, GameDownloadStatus::LATEST);
        QVERIFY(!tile(row).progress);
        QVERIFY(reset.isEmpty());

        // Another filter: rows leave, none is rebuilt.
        TestSupport::runTask(notifier_->setSensorIds({3}));
        QVERIFY(reset.isEmpty());
        QVERIFY(!removed.isEmpty());
        QCOMPARE(model.rowCount(), notifier_->state().gamesToShow().size());
        QVERIFY(model.rowCount() < notifier_->state().games.size());
        QCOMPARE(model.data(model.index(0, 0), GameListModel::RowNameRole).toString(),
                 u"gameTile_"_s + QString::number(notifier_->state().gamesToShow().game(0).id));
        QVERIFY(unhandled_.isEmpty());
    }

    // Successive filters over a catalogue whose sensors, moves and body parts interleave: the
    // rows removed and inserted, replayed on a copy, give exactly the games the filter shows, and
    // a game shown before and after keeps its row's persistent index throughout. The model tester
    // checks every signal against the model as it stands in the middle of a change.
    void filterChangesMoveOnlyTheRowsThatChange() {
        env_->server().setScenario(env_->server().scenario().patched({{"generated_games", 97}}));
        makeNotifier();
        QTRY_COMPARE(notifier_->state().games.size(), 97);
        const auto sensors = notifier_->state().sensors;
        const auto moves = notifier_->state().moves;
        QVERIFY(sensors.size() >= 2 && !moves.isEmpty());
        // Some favourites, spread over the catalogue. Each is sent to the service in the
        // background: the test ends once the service has them all.
        int favouritesSent = 0;
        for (int row = 0; row < 97; row += 7, ++favouritesSent)
            TestSupport::runTask(notifier_->toggleFavorite(notifier_->state().games[row].id));
        const auto favouritesReceived = [this] {
            const QList<RecordedRequest> sent = env_->server().requests();
            return std::count_if(sent.cbegin(), sent.cend(), [](const RecordedRequest& request) {
                return request.method == u"PUT" && request.path.endsWith(u"/favorite");
            });
        };

        GameListModel catalogue(notifier_.get(), nullptr);
        GameListFilterModel model(notifier_.get(), &catalogue);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto idOf = [&model](int row) {
            return model.index(row, 0).data(GameListModel::GameIdRole).toLongLong();
        };
        QList<qint64> replayed;
        for (int row = 0; row < model.rowCount(); ++row)
            replayed << idOf(row);
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex&, int first, int last) {
                    replayed.remove(first, last - first + 1);
                });
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first, int last) {
                    for (int row = first; row <= last; ++row)
                        replayed.insert(row, idOf(row));
                });
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        const struct {
            const char* name;
            std::function<QCoro::Task<void>()> change;
        } steps[] = {
            {"one sensor", [&] { return notifier_->setSensorIds({sensors[0].id()}); }},
            {"another sensor", [&] { return notifier_->setSensorIds({sensors[1].id()}); }},
            {"and a move", [&] { return notifier_->setMoveIds({moves[0].id()}); }},
            {"favourites only", [&] { return notifier_->toggleOnlyFavorite(true); }},
            {"no sensor", [&] { return notifier_->setSensorIds({}); }},
            {"a favourite taken away",
             [&] {
                 return notifier_->toggleFavorite(notifier_->state().gamesToShow().game(0).id);
             }},
            {"every game",
             [&]() -> QCoro::Task<void> {
                 QCoro::Task<void> favourites = notifier_->toggleOnlyFavorite(false);
                 co_await favourites;
                 QCoro::Task<void> moves = notifier_->setMoveIds({});
                 co_await moves;
             }},
        };
        for (const auto& step : steps) {
            QList<QPersistentModelIndex> before;
            QList<qint64> idsBefore;
            for (int row = 0; row < model.rowCount(); ++row) {
                before << QPersistentModelIndex(model.index(row, 0));
                idsBefore << idOf(row);
            }
            TestSupport::runTask(step.change());
            const QList<qint64> shown = notifier_->state().gamesToShow().ids();
            QVERIFY2(replayed == shown, step.name);
            QCOMPARE(model.rowCount(), shown.size());
            for (int row = 0; row < model.rowCount(); ++row)
                QCOMPARE(idOf(row), shown[row]);
            for (qsizetype i = 0; i < before.size(); ++i) {
                const bool stays = shown.contains(idsBefore[i]);
                QVERIFY2(before[i].isValid() == stays, step.name);
                if (stays)
                    QCOMPARE(before[i].data(GameListModel::GameIdRole).toLongLong(), idsBefore[i]);
            }
        }
        QVERIFY(reset.isEmpty());
        QCOMPARE(model.rowCount(), 97);
        QTRY_COMPARE(favouritesReceived(), favouritesSent + 1);
        QVERIFY(unhandled_.isEmpty());
    }

    // The keyboard's menu offers exactly what the tile shows, by its visible texts.
    void tileMenuOffersWhatTheTileShows() {
        auto session =
            StateNotifierBase::make<LoginUserNotifier>(std::make_shared<UserRepositoryImpl>());
        TestSupport::runTask(session->sync());
        GameList list(notifier_.get(), session.get());
        list.resize(1000, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const auto menuTexts = [&list](int row) {
            list.setCurrentIndex(list.model()->index(row, 0));
            QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
            QMenu* menu = list.findChild<QMenu*>(u"gameTileMenu"_s);
            QStringList texts;
            if (!menu)
                return texts;
            for (const QAction* action : menu->actions())
                texts << action->text();
            menu->close();
            delete menu;
            return texts;
        };
        const int row = 1; // Balloon Pop, open to the facility's plan, not a favourite
        QCOMPARE(list.accessibleName(), u"Games"_s);
        QCOMPARE(menuTexts(row), (QStringList{u"Details"_s, u"Download"_s, u"Add to favorites"_s}));

        // A slow download is stopped from its tile: no progress, no record, no alert.
        env_->server().setScenario(
            env_->server().scenario().patched(nlohmann::ordered_json{{"slow_download", 100'000}}));
        Async::startDetached(notifier_->downloadBinary(2));
        QTRY_VERIFY(notifier_->state().gameProgress.contains(2));
        const auto chooseFromMenu = [&list](int row, const QString& text) {
            list.setCurrentIndex(list.model()->index(row, 0));
            QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
            QMenu* menu = list.findChild<QMenu*>(u"gameTileMenu"_s);
            QVERIFY(menu);
            for (QAction* action : menu->actions()) {
                if (action->text() == text)
                    action->trigger();
            }
            delete menu;
        };
        QCOMPARE(menuTexts(row),
                 (QStringList{u"Details"_s, u"Cancel download"_s, u"Add to favorites"_s}));
        QSignalSpy cancelled(notifier_.get(), &GameListNotifier::downloadEnded);
        chooseFromMenu(row, u"Cancel download"_s);
        QTRY_VERIFY(!cancelled.isEmpty());
        QVERIFY(!notifier_->state().gameProgress.contains(2));
        QVERIFY(!GameListModel::tileAt(list.model()->index(row, 0))->savedGameBinary);
        env_->server().setScenario(
            env_->server().scenario().patched(nlohmann::ordered_json{{"slow_download", 0}}));

        QSignalSpy ended(notifier_.get(), &GameListNotifier::downloadEnded);
        chooseFromMenu(row, u"Download"_s);
        QVERIFY(notifier_->state().canStartDownload(2));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 20000);
        QCOMPARE(menuTexts(row),
                 (QStringList{u"Details"_s, u"Add to favorites"_s, u"Add to queue"_s}));

        // Enter on a tile is the tap.
        QSignalSpy tapped(&list, &GameList::tapped);
        list.setCurrentIndex(list.model()->index(row, 0));
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.first().first().toLongLong(), 2);
        session->retire();
        QVERIFY(unhandled_.isEmpty());
    }

    // Icons come through the image cache and are painted once they arrive; a game without one
    // shows the grey box.
    void tilesShowTheirIcons() {
        GameList list(notifier_.get(), nullptr);
        list.resize(1000, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Whether the right middle of `row`'s image, clear of the buttons, holds a coloured pixel
        // (the placeholder and the dim layer are grey).
        const auto coloured = [&list](int row) {
            const QImage shot = list.viewport()->grab().toImage();
            const QRect tile = list.visualRect(list.model()->index(row, 0));
            const QRect image = GameTilePainter::layout(list.tileSize().width())
                                    .image.translated(tile.topLeft() + QPoint(6, 6));
            for (int y = image.top() + image.height() * 2 / 5;
                 y < image.top() + image.height() * 17 / 20; y += 2) {
                for (int x = image.left() + image.width() * 13 / 20;
                     x < image.left() + image.width() * 19 / 20; x += 2) {
                    if (QColor(shot.pixel(x, y)).hsvSaturation() > 60)
                        return true;
                }
            }
            return false;
        };
        const GameSelection shown = notifier_->state().gameWithSavedGameBinaries();
        int withIcon = -1;
        int withoutIcon = -1;
        for (int row = 0; row < shown.size() && row < 8; ++row)
            (shown.game(row).iconUrl ? withIcon : withoutIcon) = row;
        QVERIFY(withIcon >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(coloured(withIcon), 10000);
        QVERIFY(QFile::exists(
            JsonCacheManager::instance().fileFor(QUrl(*shown.game(withIcon).iconUrl))));
        if (withoutIcon >= 0)
            QVERIFY(!coloured(withoutIcon));
        QVERIFY(unhandled_.isEmpty());
    }

    // A scroll does not fetch the pictures of tiles it only passed by: they are asked for once
    // the view stands still, for the tiles on screen then.
    void scrollingFetchesOnlyWhatStaysOnScreen_data() {
        QTest::addColumn<bool>("eventsBetweenFrames");
        // Frames painted back to back, as a quick drag of the scroll bar paints them.
        QTest::newRow("painted without events") << false;
        // A fling: the event loop runs between frames, long past the longest wait for pictures.
        QTest::newRow("fling with events") << true;
    }

    void scrollingFetchesOnlyWhatStaysOnScreen() {
        QFETCH(bool, eventsBetweenFrames);
        GameList list(notifier_.get(), nullptr);
        list.resize(1000, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar* bar = list.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const GameSelection shown = notifier_->state().gameWithSavedGameBinaries();
        const auto stored = [&shown](int row) {
            return QFile::exists(JsonCacheManager::instance().fileFor(
                QUrl(shown.game(row).iconUrl.value_or(QString()))));
        };
        const auto onScreen = [&list](int row) {
            return list.visualRect(list.model()->index(row, 0)).intersects(list.viewport()->rect());
        };
        // Painted on the way down: nothing passed may be fetched.
        QList<int> passed;
        const int step =
            std::max(1, eventsBetweenFrames ? bar->pageStep() / 4 : bar->pageStep() / 2);
        QElapsedTimer sinceLastFrame;
        sinceLastFrame.start();
        qint64 longestGap = 0;
        for (int value = 0; value <= bar->maximum(); value += step) {
            bar->setValue(value);
            list.viewport()->repaint();
            longestGap = std::max(longestGap, sinceLastFrame.restart());
            for (int row = 0; row < shown.size(); ++row) {
                if (onScreen(row) && !passed.contains(row))
                    passed.append(row);
            }
            if (eventsBetweenFrames)
                QTest::qWait(25);
        }
        // A pause of a tenth of a second is the view standing still, which does fetch.
        if (longestGap > 90)
            QSKIP("the machine paused the scroll for longer than the view waits for stillness");
        bar->setValue(bar->maximum());
        list.viewport()->repaint();
        QList<int> last;
        for (int row = 0; row < shown.size(); ++row) {
            if (onScreen(row) && shown.game(row).iconUrl)
                last.append(row);
        }
        QVERIFY(!last.isEmpty());
        for (const int row : std::as_const(last))
            QTRY_VERIFY(stored(row));
        QTest::qWait(300);
        int fetchedOnTheWay = 0;
        for (const int row : std::as_const(passed)) {
            if (!last.contains(row) && stored(row))
                ++fetchedOnTheWay;
        }
        QCOMPARE(fetchedOnTheWay, 0);
        QVERIFY(passed.size() > last.size());
        QVERIFY(unhandled_.isEmpty());
    }
};

QTEST_MAIN(GameListModelTest)
#include "game_list_model_test.moc"
