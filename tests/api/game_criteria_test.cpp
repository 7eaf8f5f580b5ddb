// The criteria section under the home screen's header, the criteria selection dialog and the
// game detail dialog, offscreen, in the whole program against the demo service: what the filter
// buttons show, the order of a press (the kind cleared, then the dialog), names by the stored
// language, icons following the catalogue's clock with a tick repainting only the icons that
// change, choosing and closing, Reset, and the detail dialog's texts.

#include "api_test_environment.h"

#include "app.h"
#include "data/app_storage.h"
#include "data/json_cache_manager.h"
#include "l10n/s.h"
#include "providers.h"
#include "router.h"
#include "support/task_runner.h"
#include "view/component/check_box_tile.h"
#include "view/component/game/criteria_button.h"
#include "view/component/game/game_criteria_grid.h"
#include "view/component/game/game_criteria_list_model.h"
#include "view/component/game/game_criteria_section.h"
#include "view/component/game/game_detail_modal.h"
#include "view/component/game/game_list.h"
#include "view/component/game/game_list_model.h"
#include "view/component/game/game_tile_painter.h"
#include "view/component/game/select_game_criteria_modal.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// Registering CriteriaKind and Language as metatypes lets them serve as QTest data columns, so the
// _data functions can add them with addColumn and the test functions can read them back with
// QFETCH.
Q_DECLARE_METATYPE(CriteriaKind)
Q_DECLARE_METATYPE(Language)

namespace {
// The account id stored as the login before each App is built in startHome, so the app starts
// signed in as this account.
constexpr qint64 kFacilityAccount = 100;

// Each test reads the filter and the catalogue through this one notifier, so the values it sees
// are the ones the home screen shows.
GameListNotifier& games() {
    return Providers::instance().gameListNotifier();
}

// Returns a reference to the notifier's live state; the checks call it again after every action so
// they read the values as they are at that moment.
const GameListState& state() {
    return games().state();
}

// Null while no page is routed; child() checks for that before searching.
QWidget* page() {
    return Router::instance().currentPage();
}

// Searches the current page and all of its descendants for an object of type T with this
// objectName; gives null when there is no page or no match, and the first match if there are
// several.
template <typename T> T* child(const QString& name) {
    return page() ? page()->findChild<T*>(name) : nullptr;
}

// Looked up again on every call, so it still finds the section after the page has been rebuilt.
GameCriteriaSection* section() {
    return child<GameCriteriaSection>(u"gameCriteriaSection"_s);
}

// Null when the section is missing; otherwise whatever the section hands back for the kind.
CriteriaButton* buttonOf(CriteriaKind kind) {
    return section() ? section()->button(kind) : nullptr;
}

// The dialogs of a type shown now over the window.
template <typename Dialog> QList<Dialog*> shownDialogs(QWidget* root) {
    QList<Dialog*> shown;
    for (Dialog* dialog : root->window()->findChildren<Dialog*>()) {
        if (dialog->isVisible())
            shown << dialog;
    }
    return shown;
}

// Ids in the order the catalogue state holds them, so the result can be compared directly with the
// row order of a dialog's model; a kind missing from the switch would give an empty list.
QList<qint64> idsOf(CriteriaKind kind) {
    QList<qint64> ids;
    switch (kind) {
    case CriteriaKind::Sensor:
        for (const Sensor& sensor : state().sensors)
            ids << sensor.id();
        break;
    case CriteriaKind::BodyPart:
        for (const BodyPartPtr& part : state().bodyParts)
            ids << part->id();
        break;
    case CriteriaKind::Move:
        for (const Move& move : state().moves)
            ids << move.id();
        break;
    }
    return ids;
}

// Reads CriteriaIdRole from column 0 of each row, top to bottom.
QList<qint64> shownIds(const GameCriteriaListModel* model) {
    QList<qint64> ids;
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->index(row, 0).data(GameCriteriaListModel::CriteriaIdRole).toLongLong();
    return ids;
}

QStringList shownNames(const GameCriteriaListModel* model) {
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data(Qt::DisplayRole).toString();
    return names;
}

// Returns -1 when the id is not among the model's rows, because QList::indexOf returns -1 when
// nothing matches; callers check for that before using the row.
int rowOf(const GameCriteriaListModel* model, qint64 id) {
    return int(shownIds(model).indexOf(id));
}

// The ids of the games the grid shows.
QList<qint64> gridGameIds() {
    // Stays empty when the page has no grid, because the loop condition tests the grid before it
    // reads any row.
    QList<qint64> ids;
    const auto* grid = child<GameList>(u"gameList"_s);
    for (int row = 0; grid && row < grid->model()->rowCount(); ++row)
        ids << grid->model()->index(row, 0).data(GameListModel::GameIdRole).toLongLong();
    return ids;
}

// Whether the painted bar shows the button filled dark: a pixel inside its left edge, away from
// the label.
bool paintedDark(CriteriaButton* button) {
    // The whole section is grabbed so the pixel is read as it is actually painted. The sample
    // point sits 5 px inside the button's left edge at half its height, mapped into section
    // coordinates and scaled to device pixels; at a ratio of 2, point (105, 20) reads pixel (210,
    // 40). A gray value below 96 on the 0–255 scale counts as dark.
    const QImage bar = section()->grab().toImage();
    const QPoint inside = button->mapTo(section(), QPoint(5, button->height() / 2));
    return qGray(bar.pixel(inside * bar.devicePixelRatio())) < 96;
}

// Records the paints of every widget of one window while armed: the grid viewport's regions
// apart, the other widgets by name.
struct PaintRecorder : QObject {
    // Paints of widgets in other windows are ignored; only this window's paints are recorded.
    QWidget* window = nullptr;
    // While this is null, the grid viewport's paints are listed by name under others like those of
    // any other widget.
    QWidget* viewport = nullptr;
    // One region per paint event, so the checks can test each event against the icon area
    // separately.
    QList<QRegion> viewportRegions;
    // Unnamed widgets are listed by class name, so a failure message still says which widget
    // painted.
    QStringList others;
    // Installed on qApp, so it sees every widget's events. It always returns false, which means
    // recording never stops a paint from being delivered.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != window)
            return false;
        if (widget == viewport)
            viewportRegions << static_cast<QPaintEvent*>(event)->region();
        else
            others << (widget->objectName().isEmpty()
                           ? QString::fromLatin1(widget->metaObject()->className())
                           : widget->objectName());
        return false;
    }
};
} // namespace

// Each test function, and each data row, gets a new environment in init and a new App in
// startHome; cleanup destroys the App before the environment it was started against.
class GameCriteriaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestEnvironment> env_;
    std::unique_ptr<App> app_;
    // Made the current directory in initTestCase, so files the app writes to relative paths end up
    // inside it; QTemporaryDir removes it by default when the object is destroyed.
    QTemporaryDir workDir_;

    // The facility account's home screen, its catalogue and the three criteria lists loaded.
    bool startHome(Language language = Language::ENGLISH) {
        env_->storeLogin(kFacilityAccount);
        app_ = std::make_unique<App>(language);
        app_->resize(1280, 720);
        app_->show();
        // Ready means all of the following: the route is "/", the grid has rows, the section is
        // visible, all three criteria lists are loaded and the notice's OK button is showing.
        // Waiting for the notice keeps the click below from landing before the notice appears.
        const bool loaded = QTest::qWaitFor(
            [] {
                const auto* grid = child<GameList>(u"gameList"_s);
                const auto* noticesOk = child<QAbstractButton>(u"informationOkButton"_s);
                return Router::instance().location() == u"/" && grid &&
                       grid->model()->rowCount() > 0 && section() && section()->isVisible() &&
                       !state().sensors.isEmpty() && !state().moves.isEmpty() &&
                       !state().bodyParts.isEmpty() && noticesOk && noticesOk->isVisible();
            },
            10000);
        if (!loaded)
            return false;
        // The demo's important notice opens by itself at start; it is read and put away first.
        QTest::mouseClick(child<QAbstractButton>(u"informationOkButton"_s), Qt::LeftButton);
        return !child<QAbstractButton>(u"informationOkButton"_s)->isVisible();
    }

    // Runs the notifier's setter through TestSupport::runTask, and the checks read state and
    // buttons right after this returns. The ids are taken by value and moved into the call.
    static void setIds(CriteriaKind kind, QList<qint64> ids) {
        TestSupport::runTask(CriteriaKindExt::setSelectedIds(games(), kind, std::move(ids)));
    }

    // Presses the kind's button and returns the dialog it opened.
    SelectGameCriteriaModal* openDialog(CriteriaKind kind) {
        CriteriaButton* button = buttonOf(kind);
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        const QList<SelectGameCriteriaModal*> shown = shownDialogs<SelectGameCriteriaModal>(page());
        return shown.size() == 1 ? shown.first() : nullptr;
    }

    // Every icon of the dialog's tiles settled in the image cache.
    static bool iconsSettled(const GameCriteriaGrid* grid) {
        const GameCriteriaListModel* model = grid->criteriaModel();
        const QSize box = GameCriteriaGrid::layout(grid->tileSize().width()).icon.size() *
                          grid->devicePixelRatioF();
        for (int row = 0; row < model->rowCount(); ++row) {
            for (const QString& url : model->iconUrls(row)) {
                if (JsonCacheManager::instance().find(QUrl(url), box).status ==
                    JsonCacheManager::Lookup::Status::Loading)
                    return false;
            }
        }
        return true;
    }

    // Waits for `count` publications of the catalogue; the fields of each.
    static QList<quint32> publications(int count) {
        QList<quint32> published;
        // The lambda captures the local list by reference, so the connection has to be cut before
        // the function returns; otherwise a later tick would write into a list that no longer
        // exists.
        const QMetaObject::Connection spy = QObject::connect(
            &games(), &GameListNotifier::fieldsChanged,
            [&published](GameListState::Fields fields) { published << quint32(fields.toInt()); });
        if (!QTest::qWaitFor([&] { return published.size() >= count; }, 2000 * count))
            qWarning("only %lld publications", static_cast<long long>(published.size()));
        // Let whatever the last one asked for be painted.
        QTest::qWait(50);
        QObject::disconnect(spy);
        return published;
    }

private slots:
    // If the temporary directory cannot be entered, the whole run fails here, before any test
    // function runs.
    void initTestCase() { QVERIFY(QDir::setCurrent(workDir_.path())); }

    // The image cache is reset so that pictures cached by an earlier row cannot change what
    // iconsSettled sees or what gets painted.
    void init() {
        env_ = std::make_unique<ScreenTestEnvironment>();
        JsonCacheManager::resetForTesting();
    }

    // The App is destroyed first and then the environment, so each row starts from nothing.
    void cleanup() {
        app_.reset();
        env_.reset();
    }

    // The ids are those of the demo seed; an empty list means nothing of that kind is chosen.
    void buttonsShowTheFilter_data() {
        QTest::addColumn<QList<qint64>>("sensors");
        QTest::addColumn<QList<qint64>>("bodyParts");
        QTest::addColumn<QList<qint64>>("moves");
        QTest::addColumn<bool>("onlyFavorite");
        const QList<qint64> none;
        QTest::newRow("nothing chosen") << none << none << none << false;
        QTest::newRow("a sensor") << QList<qint64>{2} << none << none << false;
        QTest::newRow("a body part") << none << QList<qint64>{1} << none << false;
        QTest::newRow("a move, favourites only") << none << none << QList<qint64>{5} << true;
        QTest::newRow("all three")
            << QList<qint64>{1} << QList<qint64>{3} << QList<qint64>{2, 3} << true;
    }

    // Every filter is set through the notifier, not through the dialogs, so only the way the
    // section presents a given state is checked.
    void buttonsShowTheFilter() {
        QFETCH(QList<qint64>, sensors);
        QFETCH(QList<qint64>, bodyParts);
        QFETCH(QList<qint64>, moves);
        QFETCH(bool, onlyFavorite);
        QVERIFY(startHome());
        setIds(CriteriaKind::Sensor, sensors);
        setIds(CriteriaKind::BodyPart, bodyParts);
        setIds(CriteriaKind::Move, moves);
        TestSupport::runTask(games().toggleOnlyFavorite(onlyFavorite));

        // A kind's button is expected to be active, and painted dark, exactly when its list is
        // non-empty.
        const QMap<CriteriaKind, bool> expected{{CriteriaKind::Sensor, !sensors.isEmpty()},
                                                {CriteriaKind::BodyPart, !bodyParts.isEmpty()},
                                                {CriteriaKind::Move, !moves.isEmpty()}};
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            CriteriaButton* button = buttonOf(it.key());
            QVERIFY(button);
            QCOMPARE(button->isActive(), it.value());
            QCOMPARE(paintedDark(button), it.value());
        }
        QCOMPARE(section()->favoriteBox()->box()->isChecked(), onlyFavorite);
        // Reset never shows as active.
        QVERIFY(!section()->resetButton()->isActive());
        QVERIFY(!paintedDark(section()->resetButton()));

        // The grid shows the games that pass every chosen kind.
        const QList<qint64> shown = gridGameIds();
        for (const Game& game : state().games) {
            // A kind passes when any of the game's ids is chosen, or when nothing is chosen.
            // Because any_of over an empty list is false, a game with no ids of a kind is expected
            // to be hidden even when that kind has no choice. Example: chosen {2, 3} and game
            // moves {3, 7} pass; chosen {} and game moves {7} pass.
            const auto passes = [](const QList<qint64>& chosen, const QList<qint64>& has) {
                return std::any_of(has.cbegin(), has.cend(), [&chosen](qint64 id) {
                    return chosen.isEmpty() || chosen.contains(id);
                });
            };
            QList<qint64> gameSensors, gameMoves, gameParts;
            for (const Sensor& sensor : game.sensors)
                gameSensors << sensor.id();
            for (const Move& move : game.moves)
                gameMoves << move.id();
            for (const BodyPartPtr& part : game.bodyParts)
                gameParts << part->id();
            // Favourites-only further requires the game's favourite flag, and all four conditions
            // must hold together.
            const bool passing = passes(sensors, gameSensors) && passes(moves, gameMoves) &&
                                 passes(bodyParts, gameParts) && (!onlyFavorite || game.isFavorite);
            // The failure message names the game whose presence in the grid is not what the filter
            // predicts.
            QVERIFY2(shown.contains(game.id) == passing, qPrintable(game.name));
        }
    }

    void pressClearsTheKindBeforeTheDialogOpens_data() {
        QTest::addColumn<CriteriaKind>("kind");
        QTest::addColumn<qint64>("chosen");
        // Each row's chosen id differs from the 1 given to the other kinds, so the captured map
        // shows whether the press touched anything other than its own kind.
        QTest::newRow("sensor") << CriteriaKind::Sensor << qint64(2);
        QTest::newRow("body part") << CriteriaKind::BodyPart << qint64(3);
        QTest::newRow("move") << CriteriaKind::Move << qint64(3);
    }

    void pressClearsTheKindBeforeTheDialogOpens() {
        QFETCH(CriteriaKind, kind);
        QFETCH(qint64, chosen);
        QVERIFY(startHome());
        // The other kinds keep a choice each, which the press leaves alone.
        QMap<CriteriaKind, QList<qint64>> before;
        for (const CriteriaKind each : CriteriaKindExt::values()) {
            before[each] = each == kind ? QList<qint64>{chosen} : QList<qint64>{1};
            setIds(each, before[each]);
        }
        // The grid's row count with all three kinds filtered, compared later with the count seen
        // when the dialog appears.
        const int filteredRows = int(gridGameIds().size());
        QVERIFY(buttonOf(kind)->isActive());

        // What the filter and the screen show at the moment the dialog appears.
        struct AtOpening : QObject {
            // The filter reads this to know which button to check at the moment the dialog is
            // shown.
            CriteriaKind kind;
            // Only the first Show event of a criteria dialog is captured; later Show events leave
            // the record as it was.
            bool seen = false;
            QMap<CriteriaKind, QList<qint64>> selected;
            // Starts as true, so if nothing is captured the check that the button is inactive
            // fails.
            bool buttonActive = true;
            int gridRows = 0;
            // The captured values are the filter, the button and the grid at the moment the dialog
            // appears, which shows that the kind was cleared before the dialog opened and not
            // afterwards.
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Show && !seen &&
                    qobject_cast<SelectGameCriteriaModal*>(watched)) {
                    seen = true;
                    for (const CriteriaKind each : CriteriaKindExt::values())
                        selected[each] = CriteriaKindExt::selectedIds(state(), each);
                    buttonActive = buttonOf(kind)->isActive();
                    gridRows = int(gridGameIds().size());
                }
                return false;
            }
        } atOpening;
        atOpening.kind = kind;
        qApp->installEventFilter(&atOpening);
        SelectGameCriteriaModal* dialog = openDialog(kind);
        qApp->removeEventFilter(&atOpening);
        QVERIFY(dialog);
        QVERIFY(atOpening.seen);
        // Only the pressed kind is expected empty; the comparison of the whole map confirms the
        // other two kept their {1}.
        before[kind] = {};
        QCOMPARE(atOpening.selected, before);
        QVERIFY(!atOpening.buttonActive);
        // The catalogue no longer filters by the kind.
        QVERIFY(atOpening.gridRows > filteredRows);

        // All criteria of the kind, in the catalogue's order, none of them chosen.
        QCOMPARE(dialog->kind(), kind);
        QCOMPARE(shownIds(dialog->criteriaModel()), idsOf(kind));
        // No row of the new dialog starts out marked as chosen, because the press cleared the
        // kind.
        for (int row = 0; row < dialog->criteriaModel()->rowCount(); ++row)
            QVERIFY(!dialog->criteriaModel()
                         ->index(row, 0)
                         .data(GameCriteriaListModel::SelectedRole)
                         .toBool());
        QCOMPARE(dialog->grid()->accessibleName(), CriteriaKindExt::label(kind));
        // Four tiles a row, 12 pixels apart, 4 : 3, in a grid 60 % of the panel wide.
        const GameCriteriaGrid* grid = dialog->grid();
        // Checks the height against three quarters of the width in integer arithmetic; for
        // example, a width of 200 gives 150.
        const QRect first = grid->tileRect(0);
        QCOMPARE(first.width() * 3 / 4, first.height());
        for (int row = 1; row < 4; ++row) {
            QCOMPARE(grid->tileRect(row).top(), first.top());
            // QRect::right() is left + width − 1, so the gap is the next tile's left minus this
            // right minus 1; for example, 212 − 199 − 1 = 12.
            QCOMPARE(grid->tileRect(row).left() - grid->tileRect(row - 1).right() - 1, 12);
        }
        // Tile 4 begins the second row, so it checks the vertical gap below tile 0 the same way.
        QCOMPARE(grid->tileRect(4).top() - grid->tileRect(0).bottom() - 1, 12);
        // Allows 1 px of rounding; for example, a 1000 px panel needs a grid between 599 and 601
        // px wide.
        QVERIFY(qAbs(grid->width() - dialog->panel()->width() * 0.6) <= 1);
        // Titled with the kind.
        QCOMPARE(dialog->findChild<QLabel*>(u"selectCriteriaTitle"_s)->text(),
                 CriteriaKindExt::label(kind));
    }

    // A missing value and a string that is not a language name both lead to Japanese names; only
    // "ENGLISH" gives English ones.
    void namesFollowTheStoredLanguage_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("japanese");
        QTest::newRow("ENGLISH") << u"ENGLISH"_s << false;
        QTest::newRow("JAPANESE") << u"JAPANESE"_s << true;
        QTest::newRow("none stored") << QString() << true;
        QTest::newRow("not a language") << u"en"_s << true;
    }

    void namesFollowTheStoredLanguage() {
        QFETCH(QString, stored);
        QFETCH(bool, japanese);
        QVERIFY(startHome());
        // The language is written to storage after the home screen has started; an empty row
        // writes std::nullopt instead of a string.
        TestSupport::runTask(AppStorage::write(
            u"key.language"_s, stored.isEmpty() ? std::nullopt : std::optional(stored)));

        QStringList moves;
        for (const Move& move : state().moves)
            moves << (japanese ? move.nameJa() : move.name());
        QStringList bodyParts;
        for (const BodyPartPtr& part : state().bodyParts)
            bodyParts << (japanese ? part->nameJa() : part->name());
        // A sensor has one name for every language.
        QStringList sensors;
        for (const Sensor& sensor : state().sensors)
            sensors << sensor.name();
        const QMap<CriteriaKind, QStringList> expected{{CriteriaKind::Move, moves},
                                                       {CriteriaKind::BodyPart, bodyParts},
                                                       {CriteriaKind::Sensor, sensors}};
        // Guards against a comparison that proves nothing: if every expected move name were empty,
        // a model showing empty names would still match.
        QVERIFY(moves != QStringList(moves.size(), QString()));
        // The dialogs are opened one after another; each is closed with Escape and the code waits
        // until none is shown, because openDialog needs exactly one visible dialog.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            SelectGameCriteriaModal* dialog = openDialog(it.key());
            QVERIFY(dialog);
            // Retried, because the names may arrive after the dialog is already shown.
            QTRY_COMPARE(shownNames(dialog->criteriaModel()), it.value());
            const QModelIndex first = dialog->criteriaModel()->index(0, 0);
            QCOMPARE(first.data(Qt::AccessibleTextRole).toString(), it.value().first());
            QTest::keyClick(dialog->grid(), Qt::Key_Escape);
            QTRY_VERIFY(shownDialogs<SelectGameCriteriaModal>(page()).isEmpty());
        }
    }

    // The seed's moves: 1 with two icons, 2 with the first alone, 8 with the second alone; sensor
    // 5 without icon.
    void iconsFollowTheClock_data() {
        QTest::addColumn<CriteriaKind>("kind");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("evenIcon");
        QTest::addColumn<QString>("oddIcon");
        QTest::newRow("two icons") << CriteriaKind::Move << qint64(1) << u"/images/moves/1/a.png"_s
                                   << u"/images/moves/1/b.png"_s;
        QTest::newRow("first icon alone")
            << CriteriaKind::Move << qint64(2) << u"/images/moves/2/a.png"_s
            << u"/images/moves/2/a.png"_s;
        QTest::newRow("second icon alone")
            << CriteriaKind::Move << qint64(8) << u"/images/moves/8/b.png"_s
            << u"/images/moves/8/b.png"_s;
        QTest::newRow("sensor") << CriteriaKind::Sensor << qint64(1) << u"/images/sensors/1.png"_s
                                << u"/images/sensors/1.png"_s;
        QTest::newRow("sensor without icon")
            << CriteriaKind::Sensor << qint64(5) << QString() << QString();
    }

    void iconsFollowTheClock() {
        QFETCH(CriteriaKind, kind);
        QFETCH(qint64, id);
        QFETCH(QString, evenIcon);
        QFETCH(QString, oddIcon);
        QVERIFY(startHome());
        SelectGameCriteriaModal* dialog = openDialog(kind);
        QVERIFY(dialog);
        const GameCriteriaListModel* model = dialog->criteriaModel();
        const int row = rowOf(model, id);
        QVERIFY(row >= 0);
        // Even seconds expect the even icon and odd seconds the odd one, with the service's base
        // URL in front; an empty path expects an empty URL. Example: second 1001 is odd, so the
        // odd icon is expected.
        const auto expected = [&](qint64 timestamp) {
            const QString& path = timestamp % 2 == 0 ? evenIcon : oddIcon;
            return path.isEmpty() ? QString() : env_->baseUrl() + path;
        };
        // The icon shown follows the clock's second, through odd and even seconds alike.
        QSet<qint64> parities;
        // Each pass checks the current second and then waits up to 3 s for it to change. The loop
        // stops once both parities have been seen, or after 6 passes.
        for (int tick = 0; tick < 6 && parities.size() < 2; ++tick) {
            const qint64 timestamp = state().dateTime.toSecsSinceEpoch();
            // The model's timestamp must equal the catalogue clock's second, not a clock of its
            // own.
            QCOMPARE(model->timestamp(), timestamp);
            QCOMPARE(model->index(row, 0).data(GameCriteriaListModel::IconUrlRole).toString(),
                     expected(timestamp));
            parities << timestamp % 2;
            QVERIFY(QTest::qWaitFor(
                [&] { return state().dateTime.toSecsSinceEpoch() != timestamp; }, 3000));
        }
        QCOMPARE(parities.size(), 2);
    }

    void tickRepaintsOnlyTheIconsThatChange() {
        QVERIFY(startHome());
        // What the start set in motion (the grid's pictures arriving, first paints) settles
        // first: a window longer than a tick without a paint.
        PaintRecorder recorder;
        // Only this window's paints are recorded. With the viewport still null, the grid's paints
        // also land in others during the quiet period.
        recorder.window = app_->window();
        qApp->installEventFilter(&recorder);
        // Each round clears the record and listens for 1.2 s, a window longer than a tick; the
        // loop ends at the first round with no paint, after at most 10 rounds (about 12 s). The
        // comparison afterwards fails if no round was quiet.
        for (int round = 0; round < 10; ++round) {
            recorder.others.clear();
            QTest::qWait(1200);
            if (recorder.others.isEmpty())
                break;
        }
        qApp->removeEventFilter(&recorder);
        QCOMPARE(recorder.others, QStringList());

        SelectGameCriteriaModal* dialog = openDialog(CriteriaKind::Move);
        QVERIFY(dialog);
        GameCriteriaGrid* grid = dialog->grid();
        // Waits up to 10 s for every icon lookup to finish, so image arrivals do not add paints to
        // the recording below.
        QTRY_VERIFY_WITH_TIMEOUT(iconsSettled(grid), 10000);
        // Only moves with two icons change; all tiles are on screen.
        QRegion alternating;
        for (const Move& move : state().moves) {
            // Each icon rect must lie wholly inside the viewport, so no changing icon is clipped
            // out of the region the repaints are compared against.
            const QRect icon = grid->iconRect(rowOf(grid->criteriaModel(), move.id()));
            QVERIFY(grid->viewport()->rect().contains(icon));
            // Only moves with both icon URLs swap pictures between even and odd seconds, so only
            // their icons make up the region expected to be repainted.
            if (move.iconUrlA() && move.iconUrlB())
                alternating += icon;
        }
        QVERIFY(!alternating.isEmpty());
        // What opening the dialog set in motion (the filter's reconciliation) settles first.
        QTest::qWait(300);

        recorder.others.clear();
        recorder.viewport = grid->viewport();
        qApp->installEventFilter(&recorder);
        // Three ticks are recorded, and the publications must be clock changes only, so every
        // paint in the record can be attributed to the clock.
        const QList<quint32> published = publications(3);
        qApp->removeEventFilter(&recorder);
        QCOMPARE(published, QList<quint32>(published.size(), GameListState::DateTime));
        QVERIFY2(recorder.others.isEmpty(), qPrintable(recorder.others.join(u", "_s)));
        QVERIFY(!recorder.viewportRegions.isEmpty());
        QRegion painted;
        // Every paint event must stay inside the alternating icons, and together they must cover
        // all of them, so each changing icon is repainted and nothing else in the viewport is.
        for (const QRegion& region : std::as_const(recorder.viewportRegions)) {
            QVERIFY2(region.subtracted(alternating).isEmpty(),
                     qPrintable(u"painted beside the icons: "_s +
                                QString::number(region.subtracted(alternating).rectCount())));
            painted += region;
        }
        QCOMPARE(painted, alternating);

        // Closed, the dialog is gone and a tick paints nothing.
        QTest::keyClick(grid, Qt::Key_Escape);
        QTRY_VERIFY(shownDialogs<SelectGameCriteriaModal>(page()).isEmpty());
        // The 300 ms wait lets the closing paints pass before the recording starts.
        QTest::qWait(300);
        // Reset to null, so any grid paint after closing would show up in others and fail the
        // final check.
        recorder.viewport = nullptr;
        recorder.others.clear();
        qApp->installEventFilter(&recorder);
        const QList<quint32> later = publications(2);
        qApp->removeEventFilter(&recorder);
        QCOMPARE(later, QList<quint32>(later.size(), GameListState::DateTime));
        QCOMPARE(recorder.others, QStringList());
    }

    void choosingATileSetsTheFilterAndCloses_data() {
        QTest::addColumn<CriteriaKind>("kind");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("how");
        QTest::newRow("move 5 by a click") << CriteriaKind::Move << qint64(5) << u"click"_s;
        QTest::newRow("body part 3 by a click")
            << CriteriaKind::BodyPart << qint64(3) << u"click"_s;
        // The first tile is current; Right moves to the second (sensor 2), Enter chooses it.
        QTest::newRow("sensor 2 by the keyboard") << CriteriaKind::Sensor << qint64(2) << u"keys"_s;
    }

    void choosingATileSetsTheFilterAndCloses() {
        QFETCH(CriteriaKind, kind);
        QFETCH(qint64, id);
        QFETCH(QString, how);
        QVERIFY(startHome());
        // Chosen before: the press clears it, the dialog's choice replaces it.
        setIds(kind, {1});
        SelectGameCriteriaModal* dialog = openDialog(kind);
        QVERIFY(dialog);
        GameCriteriaGrid* grid = dialog->grid();
        if (how == u"click") {
            const int row = rowOf(grid->criteriaModel(), id);
            // Clicks the centre of the tile's rect in the viewport's coordinates.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(row).center());
        } else {
            // The keyboard path needs the grid to hold focus with row 0 current; Right then makes
            // row 1 current before Return chooses it.
            QCOMPARE(grid->window()->focusWidget(), grid);
            QCOMPARE(grid->currentIndex().row(), 0);
            QTest::keyClick(grid, Qt::Key_Right);
            QTest::keyClick(grid, Qt::Key_Return);
        }
        // Compared straight after the click or key press, while the dialog may still be closing;
        // only the check that it has closed is retried.
        QCOMPARE(CriteriaKindExt::selectedIds(state(), kind), QList<qint64>{id});
        QTRY_VERIFY(shownDialogs<SelectGameCriteriaModal>(page()).isEmpty());
        QVERIFY(buttonOf(kind)->isActive());
    }

    void closingWithoutAChoiceKeepsTheKindCleared_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << u"escape"_s;
        QTest::newRow("beside the panel") << u"beside"_s;
        QTest::newRow("close cross") << u"cross"_s;
    }

    void closingWithoutAChoiceKeepsTheKindCleared() {
        QFETCH(QString, how);
        QVERIFY(startHome());
        // The move choice is cleared by the press, and the sensor choice must survive a close that
        // picks nothing.
        setIds(CriteriaKind::Move, {3});
        setIds(CriteriaKind::Sensor, {1});
        SelectGameCriteriaModal* dialog = openDialog(CriteriaKind::Move);
        QVERIFY(dialog);
        if (how == u"escape") {
            QTest::keyClick(dialog->grid(), Qt::Key_Escape);
        } else if (how == u"beside") {
            // Clicks 4 px in from the dialog's top-left corner, which these checks treat as lying
            // outside the panel.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        } else {
            auto* cross = dialog->findChild<QAbstractButton*>(u"selectCriteriaCloseButton"_s);
            QVERIFY(cross && cross->isVisible());
            // The cross uses the same accessible name as the detail dialog's close button checked
            // in infoButtonOpensTheDetails.
            QCOMPARE(cross->accessibleName(), ModalBarrier::closeText());
            QTest::mouseClick(cross, Qt::LeftButton);
        }
        QTRY_VERIFY(shownDialogs<SelectGameCriteriaModal>(page()).isEmpty());
        QCOMPARE(state().selectedMoveIds, QList<qint64>());
        QCOMPARE(state().selectedSensorIds, QList<qint64>{1});
        QVERIFY(!buttonOf(CriteriaKind::Move)->isActive());
        QVERIFY(buttonOf(CriteriaKind::Sensor)->isActive());
    }

    void resetClearsEveryFilter() {
        QVERIFY(startHome());
        setIds(CriteriaKind::Sensor, {2});
        setIds(CriteriaKind::Move, {5});
        setIds(CriteriaKind::BodyPart, {1});
        // The box hands its new value, the text the negation of the shown one.
        QCheckBox* box = section()->favoriteBox()->box();
        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_VERIFY(state().onlyFavorite);
        QVERIFY(box->isChecked());
        QTest::mouseClick(section()->favoriteBox()->textButton(), Qt::LeftButton);
        QTRY_VERIFY(!state().onlyFavorite);
        QVERIFY(!box->isChecked());
        QTest::mouseClick(section()->favoriteBox()->textButton(), Qt::LeftButton);
        QTRY_VERIFY(state().onlyFavorite);
        // The grid's size with all filters and favourites-only set, which must grow once Reset
        // clears them.
        const qsizetype filtered = gridGameIds().size();

        // Everything is checked straight after the click, so clearing the filters and updating the
        // buttons are expected to be done by the time the click returns.
        QTest::mouseClick(section()->resetButton(), Qt::LeftButton);
        QCOMPARE(state().selectedSensorIds, QList<qint64>());
        QCOMPARE(state().selectedMoveIds, QList<qint64>());
        QCOMPARE(state().selectedBodyPartIds, QList<qint64>());
        QVERIFY(!state().onlyFavorite);
        QVERIFY(!box->isChecked());
        for (const CriteriaKind kind : CriteriaKindExt::values())
            QVERIFY(!buttonOf(kind)->isActive());
        QVERIFY(!section()->resetButton()->isActive());
        QVERIFY(gridGameIds().size() > filtered);
    }

    void sectionFollowsTheLanguage_data() {
        QTest::addColumn<Language>("language");
        QTest::newRow("English") << Language::ENGLISH;
        QTest::newRow("Japanese") << Language::JAPANESE;
    }

    void sectionFollowsTheLanguage() {
        QFETCH(Language, language);
        QVERIFY(startHome(language));
        const S& s = S::current();
        QCOMPARE(S::currentLocaleName(), LanguageExt::localeCode(language));
        // Section height: 4.8 % of its width.
        QCOMPARE(section()->height(), qRound(section()->width() * 0.048));
        // Listed in the order the bar lays them out. The favourite box and its text button share
        // one name, and only the entries from index 2 on are checked for their visible text.
        const QList<std::pair<QWidget*, QString>> controls = {
            {section()->favoriteBox()->box(), s.button__favorite()},
            {section()->favoriteBox()->textButton(), s.button__favorite()},
            {buttonOf(CriteriaKind::Sensor), s.button__sensor()},
            {buttonOf(CriteriaKind::BodyPart), s.button__body_part()},
            {buttonOf(CriteriaKind::Move), s.button__move()},
            {section()->resetButton(), s.button__reset_filtering()},
        };
        QCOMPARE(section()->findChild<QLabel*>(u"criteriaFilteringLabel"_s)->text(),
                 s.label__filtering());
        // Each control in the tab order, in the order of the bar, named in the language.
        for (qsizetype i = 0; i < controls.size(); ++i) {
            QWidget* control = controls[i].first;
            QVERIFY(!control->objectName().isEmpty());
            QCOMPARE(control->accessibleName(), controls[i].second);
            QVERIFY(control->focusPolicy() & Qt::TabFocus);
            if (auto* button = qobject_cast<QAbstractButton*>(control); button && i >= 2)
                QCOMPARE(button->text(), controls[i].second);
            if (i == 0)
                continue;
            // Walks the focus chain from the previous control, skipping widgets that take no Tab
            // focus; the first one reached must be this control.
            QWidget* next = controls[i - 1].first->nextInFocusChain();
            while (next && !(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            QCOMPARE(next, control);
        }
        // Enter presses a focused button.
        setIds(CriteriaKind::BodyPart, {2});
        buttonOf(CriteriaKind::BodyPart)->setFocus();
        QTest::keyClick(buttonOf(CriteriaKind::BodyPart), Qt::Key_Return);
        QTRY_COMPARE(shownDialogs<SelectGameCriteriaModal>(page()).size(), 1);
        QCOMPARE(state().selectedBodyPartIds, QList<qint64>());
    }

    void detailDialogShowsTheGame_data() {
        QTest::addColumn<qint64>("gameId");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<QString>("bodyParts");
        QTest::addColumn<QString>("moves");
        QTest::addColumn<QString>("credit");
        // Game 16 has no logo and so shows its name. Game 29 has no body parts and no credit text
        // is checked for it. Game 2 expects "null" where the sound name would be.
        QTest::newRow("with logo")
            << qint64(1) << true << u"Shoulder、Elbow"_s << u"Reach\nShoulder Raise"_s
            << u"Graphic: Aoi Morita\nProgram: Kenji Ishida\n"
               "Planning: Mika Fujimoto\nSound: Ryo Nakano"_s;
        QTest::newRow("no logo") << qint64(16) << false << u"Wrist、Fingers"_s
                                 << u"Grasp\nWrist Turn"_s
                                 << u"Graphic: Emi Sakai\nProgram: Daichi Mori\n"
                                    "Planning: Emi Sakai\nSound: null"_s;
        QTest::newRow("no body parts")
            << qint64(29) << true << QString() << u"Stepping"_s << QString();
        QTest::newRow("no sound name")
            << qint64(2) << true << u"Shoulder"_s << u"Reach\nShoulder Raise"_s
            << u"Graphic: Aoi Morita\nProgram: Kenji Ishida\n"
               "Planning: Mika Fujimoto\nSound: null"_s;
    }

    void detailDialogShowsTheGame() {
        QFETCH(qint64, gameId);
        QFETCH(bool, logo);
        QFETCH(QString, bodyParts);
        QFETCH(QString, moves);
        QFETCH(QString, credit);
        // Japanese texts: the names stay the records' `name`.
        QVERIFY(startHome(Language::JAPANESE));
        const QList<Game>& catalogue = state().games;
        const auto game = std::find_if(catalogue.cbegin(), catalogue.cend(),
                                       [gameId](const Game& each) { return each.id == gameId; });
        QVERIFY(game != catalogue.cend());
        // Opened directly with the section as its parent, without going through the grid's info
        // button.
        GameDetailModal* dialog = GameDetailModal::open(*game, section());
        QVERIFY(dialog && dialog->isVisible());
        // A missing label yields "<missing>", so the comparison fails with a readable value
        // instead of dereferencing null.
        const auto text = [dialog](const char* name) {
            const auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
            return label ? label->text() : u"<missing>"_s;
        };
        const auto* nameLabel = dialog->findChild<QLabel*>(u"gameDetailName"_s);
        const auto* logoLabel = dialog->findChild<QLabel*>(u"gameDetailLogo"_s);
        if (logo) {
            // Up to 10 s is allowed for the logo image to load before the label shows.
            QTRY_VERIFY_WITH_TIMEOUT(logoLabel->isVisible(), 10000);
            QVERIFY(!logoLabel->pixmap().isNull());
            QVERIFY(!nameLabel->isVisible());
        } else {
            QVERIFY(nameLabel->isVisible());
            QCOMPARE(nameLabel->text(), game->name);
            QVERIFY(!logoLabel->isVisible());
        }
        const S& s = S::current();
        QCOMPARE(text("gameDetailText"), game->text);
        QCOMPARE(text("gameDetailBodyPartsHeading"), u"▼ "_s + s.text__body_parts_on_this_app());
        QCOMPARE(text("gameDetailBodyParts"), bodyParts);
        QCOMPARE(text("gameDetailMovesHeading"), u"▼ "_s + s.text__moves_on_this_app());
        QCOMPARE(text("gameDetailMoves"), moves);
        QCOMPARE(text("gameDetailCreditHeading"), u"■　"_s + s.label__credit());
        // Rows with an empty credit skip the comparison of the credit text.
        if (!credit.isEmpty())
            QCOMPARE(text("gameDetailCredit"), credit);
        // An empty list still takes a line under its heading.
        const auto* parts = dialog->findChild<QLabel*>(u"gameDetailBodyParts"_s);
        // The list must be at least one text line tall, even for the row with no body parts.
        QVERIFY(parts->isVisible() && parts->height() >= parts->fontMetrics().height());
        // Plain text, never markup.
        QCOMPARE(dialog->findChild<QLabel*>(u"gameDetailText"_s)->textFormat(), Qt::PlainText);
        // Header and body share the panel 2 : 9.
        const auto* header = dialog->findChild<QWidget*>(u"gameDetailBanner"_s);
        auto* body = dialog->findChild<QWidget*>(u"gameDetailBody"_s);
        // The header and body heights should be in the ratio 2 : 9, with up to 11 units of slack;
        // for example, 100 and 450 give 900 − 900 = 0.
        QVERIFY2(qAbs(header->height() * 9 - body->height() * 2) <= 11,
                 qPrintable(u"%1 : %2"_s.arg(header->height()).arg(body->height())));
        // These are the 1280 × 720 window less 10 % on each side: 128 = 1280 × 0.1, 72 = 720 ×
        // 0.1, 1024 = 1280 × 0.8, 576 = 720 × 0.8.
        QCOMPARE(dialog->panel()->geometry(), QRect(128, 72, 1024, 576));

        // The strip's rounded corners show no light fringe: nothing in the corner is lighter than
        // the dimmed screen beside the panel or the strip.
        const QImage shot = app_->grab().toImage();
        const QPoint corner = dialog->panel()->geometry().topLeft();
        // The reference pixels are one step up and to the left of the panel, on the dimmed screen,
        // and 24 px inside the panel, on the strip.
        const int beside = qGray(shot.pixel(corner - QPoint(1, 1)));
        const int strip = qGray(shot.pixel(corner + QPoint(24, 24)));
        int lightest = 0;
        // Scans the square of corner-radius side at the panel's top-left corner for its lightest
        // pixel, which may exceed the lighter reference by at most 8 gray levels.
        for (int y = 0; y < DialogFrame::kCornerRadius; ++y) {
            for (int x = 0; x < DialogFrame::kCornerRadius; ++x)
                lightest = std::max(lightest, qGray(shot.pixel(corner + QPoint(x, y))));
        }
        QVERIFY2(lightest <= std::max(beside, strip) + 8,
                 qPrintable(u"%1 beside %2, strip %3"_s.arg(lightest).arg(beside).arg(strip)));

        QTest::keyClick(body, Qt::Key_Escape);
        QTRY_VERIFY(shownDialogs<GameDetailModal>(page()).isEmpty());
    }

    void infoButtonOpensTheDetails() {
        QVERIFY(startHome());
        auto* grid = child<GameList>(u"gameList"_s);
        // Row 1 is the grid's second tile; its game id is read first so the dialog that opens can
        // be matched to the tile.
        const QModelIndex index = grid->model()->index(1, 0);
        const qint64 gameId = index.data(GameListModel::GameIdRole).toLongLong();
        const QRect tile = grid->visualRect(index);
        // The info button's centre comes from the painter's layout at the current tile width,
        // offset by 6 px from the tile's top-left corner and given in viewport coordinates.
        const QPoint info = tile.topLeft() + QPoint(6, 6) +
                            GameTilePainter::layout(grid->tileSize().width()).info.center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, info);
        QList<GameDetailModal*> shown;
        // The assignment inside the retried comparison keeps the last list read, so the dialog
        // found can then be checked.
        QTRY_COMPARE((shown = shownDialogs<GameDetailModal>(page())).size(), 1);
        QCOMPARE(shown.first()->game().id, gameId);
        auto* cross = shown.first()->findChild<QToolButton*>(u"gameDetailBannerClose"_s);
        QVERIFY(cross && cross->isVisible());
        QCOMPARE(cross->accessibleName(), ModalBarrier::closeText());
        QTest::mouseClick(cross, Qt::LeftButton);
        QTRY_VERIFY(shownDialogs<GameDetailModal>(page()).isEmpty());
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test function; the
// .moc include is needed because Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(GameCriteriaTest)
#include "game_criteria_test.moc"
