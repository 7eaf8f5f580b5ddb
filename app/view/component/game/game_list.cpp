/*
 * Shows the catalogue as a wrapping grid of painted tiles over a filter proxy. Clicks, keys and
 * context-menu choices become signals or calls on the game notifier. A private delegate paints
 * each tile through GameTilePainter and reports tiles whose picture is still loading through
 * wantPicture. The list collects those rows and, once scrolling pauses, asks again only for the
 * rows still on screen. Tile size and viewport margins are recomputed from the widget's width on
 * every resize. Any change to the model's rows drops the waiting rows, since their numbers may no
 * longer match.
 */
#include "view/component/game/game_list.h"

#include "l10n/s.h"
#include "support/async.h"
#include "view/component/game/game_list_filter_model.h"
#include "view/component/game/game_list_model.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <utility>

namespace {
constexpr int kColumns = 4;
constexpr int kGap = 12;
constexpr int kTopSpace = 24;

// Paints each tile inset by half a gap inside its grid cell, so neighbouring tiles end up one
// whole gap apart. It keeps the list to read the current tile size and to report rows whose
// picture is loading.
class TileDelegate : public QStyledItemDelegate {
public:
    TileDelegate(GameList* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const std::optional<GameListModel::Tile> tile = GameListModel::tileAt(index);
        // A row with no tile data paints nothing.
        if (!tile)
            return;
        const QRect rect(option.rect.topLeft() + QPoint(kGap / 2, kGap / 2), list_->tileSize());
        const auto picture = GameTilePainter::picture(
            tile->game, rect.width(), painter->device()->devicePixelRatioF(), false);
        // A picture still loading puts the row on the list's waiting set. The tile is painted now
        // with whatever lookup came back.
        if (picture.status == JsonCacheManager::Lookup::Status::Loading)
            list_->wantPicture(index.row());
        GameTilePainter::paint(*painter, rect, *tile, {}, picture,
                               list_->viewport()->palette().color(QPalette::Window));
        // The ring is drawn 1.5 pixels outside the tile, so its 3-pixel pen lies just outside the
        // tile's edge.
        if (option.state & QStyle::State_HasFocus) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(QColor(0x1E, 0x88, 0xE5), 3));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(rect).adjusted(-1.5, -1.5, 1.5, 1.5), 9, 9);
            painter->restore();
        }
    }

    // Matches the grid size set in updateGeometryOfTiles: one tile plus one gap each way.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return list_->tileSize() + QSize(kGap, kGap);
    }

private:
    GameList* list_;
};
} // namespace

// The view shows shown_, the filter over model_. Both models and the delegate are children of the
// list. Static movement, wrapping icon mode and uniform sizes give a fixed grid.
GameList::GameList(GameListNotifier* games, LoginUserNotifier* login, QWidget* parent)
    : QListView(parent), games_(games), model_(new GameListModel(games, login, this)),
      shown_(new GameListFilterModel(games, model_, this)) {
    setObjectName(QStringLiteral("gameList"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setItemDelegate(new TileDelegate(this));
    setModel(shown_);
    // The view lays its own ground, the content's colour, which the tiles' corners show.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    // Icons arrive in the background; only the visible tiles asked for them.
    connect(&JsonCacheManager::instance(), &JsonCacheManager::imageReady, viewport(),
            qOverload<>(&QWidget::update));
    pictureTimer_.setObjectName(QStringLiteral("gameListPictures"));
    pictureTimer_.setSingleShot(true);
    // The single-shot timer sends the gathered rows to requestVisiblePictures. wantPicture
    // restarts it.
    connect(&pictureTimer_, &QTimer::timeout, this, &GameList::requestVisiblePictures);
    // The rows waiting for their pictures are rows of the moment they were painted.
    const auto forgetWanted = [this] { wanted_.clear(); };
    connect(shown_, &QAbstractItemModel::modelReset, this, forgetWanted);
    connect(shown_, &QAbstractItemModel::rowsRemoved, this, forgetWanted);
    connect(shown_, &QAbstractItemModel::rowsInserted, this, forgetWanted);
    connect(shown_, &QAbstractItemModel::layoutChanged, this, forgetWanted);
    login_ = login;
    // Login changes reach retranslate, which updates the offline description.
    if (login)
        connect(login, &StateNotifierBase::changed, this, &GameList::retranslate);
    retranslate();
}

namespace {
constexpr int kStillMs = 100;
constexpr int kLongestWaitMs = 300;
} // namespace

void GameList::wantPicture(int row) {
    // A scroll paints many tiles that are gone a moment later: their pictures would be fetched,
    // decoded and stored for nothing, beside the scroll's own painting. Wait until the view has
    // stood still for a moment, or at the most a third of a second while it moves slowly.
    if (wanted_.isEmpty()) {
        // The first row of a new batch starts the batch clock and records the scroll position.
        wantedSince_.start();
        wantedFrom_ = verticalScrollBar()->value();
    }
    wanted_.insert(row);
    // The timer restarts only while the batch is younger than 200 ms, so each new tile pushes the
    // request 100 ms later. After that a running timer is left alone, which caps the wait near 300
    // ms. A tile painted 50 ms into a batch restarts it, and one painted at 250 ms does not.
    if (!pictureTimer_.isActive() || wantedSince_.elapsed() + kStillMs < kLongestWaitMs)
        pictureTimer_.start(kStillMs);
}

void GameList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // The time of the last movement lets requestVisiblePictures tell a fling from a pause.
    lastMove_.start();
}

void GameList::requestVisiblePictures() {
    // Still moving, and more than a screen since the first of these tiles was painted: a fling
    // through the catalogue, whose tiles are gone before their pictures could arrive.
    const int travelled = std::abs(verticalScrollBar()->value() - wantedFrom_);
    // Example: the viewport is 600 high, the view has scrolled 1500 since the batch began, and the
    // last move was 40 ms ago. The request is then postponed with a fresh clock and start
    // position, and wanted_ is kept.
    if (lastMove_.isValid() && lastMove_.elapsed() < kStillMs && travelled > viewport()->height()) {
        wantedSince_.start();
        wantedFrom_ = verticalScrollBar()->value();
        pictureTimer_.start(kStillMs);
        return;
    }
    // Emptying wanted_ makes the next tile painted start a new batch. Rows now off screen or gone
    // from the model are skipped and report again if painted later.
    const QSet<int> rows = std::exchange(wanted_, {});
    const QRect visible = viewport()->rect();
    const qreal ratio = viewport()->devicePixelRatioF();
    for (const int row : rows) {
        const QModelIndex index = shown_->index(row, 0);
        if (!index.isValid() || !visualRect(index).intersects(visible))
            continue;
        if (const std::optional<GameListModel::Tile> tile = GameListModel::tileAt(index))
            GameTilePainter::picture(tile->game, tileSize_.width(), ratio);
    }
}

void GameList::retranslate() {
    // Sets the accessible name and description only when they change. The description is the
    // offline banner text only while the login state is offline. Otherwise it is empty, including
    // when there is no login notifier.
    const QString name = S::current().label__games();
    if (accessibleName() != name)
        setAccessibleName(name);
    // Offline only installed games are shown, and only queueing works.
    const QString description =
        login_ && login_->state().offline ? S::current().text__offline_banner() : QString();
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
}

void GameList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    updateGeometryOfTiles();
}

void GameList::updateGeometryOfTiles() {
    // Measured on the whole widget, so the margins set here do not feed back into the size.
    const int width = this->width() - verticalScrollBar()->sizeHint().width();
    const int margin = width * 3 / 100;
    const int tileWidth = std::max(80, (width - 2 * margin - (kColumns - 1) * kGap) / kColumns);
    const QSize size(tileWidth, int(tileWidth / 1.25));
    // Each grid cell holds a tile and half a gap on every side.
    setViewportMargins(margin - kGap / 2, kTopSpace - kGap / 2, margin - kGap / 2, 0);
    // Margins are set every time. Grid size and spacing change only when the tile size does, since
    // a new grid makes the view lay out every item again.
    if (size == tileSize_)
        return;
    tileSize_ = size;
    // Spacing stays 0 because the gaps already lie inside the grid cells.
    setSpacing(0);
    setGridSize(tileSize_ + QSize(kGap, kGap));
}

void GameList::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Other buttons, or releases away from any tile, go only to the base handler.
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const QRect rect = visualRect(index);
    // Subtracting the cell's corner and the half-gap inset gives the delegate's tile coordinates,
    // so elementAt tests the same rectangle that was painted.
    const QPoint inTile = event->position().toPoint() - rect.topLeft() - QPoint(kGap / 2, kGap / 2);
    if (const std::optional<GameListModel::Tile> tile = GameListModel::tileAt(index))
        press(index, GameTilePainter::elementAt(inTile, tileSize_.width(), *tile, {}));
    QListView::mouseReleaseEvent(event);
}

void GameList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // Builds a keyboard context-menu event at the current tile's centre and handles it
        // directly. For keyboard events contextMenuEvent reads the current index itself.
        const QPoint centre = visualRect(currentIndex()).center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre,
                               viewport()->mapToGlobal(centre));
        contextMenuEvent(&menu);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space) &&
        currentIndex().isValid()) {
        // Return, Enter and Space act like a press on the whole tile.
        press(currentIndex(), GameTilePainter::Element::Tile);
        return;
    }
    QListView::keyPressEvent(event);
}

void GameList::contextMenuEvent(QContextMenuEvent* event) {
    // Mouse events use the tile under the pointer, and keyboard events use the current tile. No
    // menu opens without a tile or after the notifier is gone.
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    const std::optional<GameListModel::Tile> tile = GameListModel::tileAt(index);
    if (!tile || !games_)
        return;
    const GameTilePainter::Visibility shown = GameTilePainter::visibility(*tile, {});
    const S& s = S::current();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("gameTileMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [&](const QString& text, GameTilePainter::Element element) {
        // The action holds a persistent index, so it follows its game if rows move while the menu
        // is open and does nothing if the row is removed.
        menu->addAction(text, this, [this, index = QPersistentModelIndex(index), element] {
            if (index.isValid())
                press(index, element);
        });
    };
    if (shown.info)
        add(s.button__details(), GameTilePainter::Element::Info);
    if (shown.download)
        add(s.button__download(), GameTilePainter::Element::Download);
    if (shown.update)
        add(s.button__update(), GameTilePainter::Element::Update);
    if (shown.cancel)
        add(s.button__cancel_download(), GameTilePainter::Element::Cancel);
    if (shown.favorite)
        add(tile->game.isFavorite ? s.button__remove_from_favorites()
                                  : s.button__add_to_favorites(),
            GameTilePainter::Element::Favorite);
    if (tile->offline) {
        // Shown, unavailable, with the reason.
        menu->setToolTipsVisible(true);
        for (const QString& text :
             {tile->game.isFavorite ? s.button__remove_from_favorites()
                                    : s.button__add_to_favorites(),
              tile->savedGameBinary ? s.button__update() : s.button__download()}) {
            QAction* action = menu->addAction(text);
            action->setEnabled(false);
            action->setToolTip(s.text__unavailable_offline());
        }
    }
    // Queueing needs an installed game that is open to the player.
    if (tile->open && tile->savedGameBinary)
        add(s.button__add_to_queue(), GameTilePainter::Element::Tile);
    // Mouse menus open at the pointer and keyboard menus at the tile's centre.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(visualRect(index).center());
    menu->popup(at);
}

// Maps a tile element to its effect. The whole tile and the info button become signals for the
// owner. Download, update and favourite hand notifier calls to startOwned, and cancel goes to the
// notifier directly. Delete and None do nothing. The game id is read from the row's GameIdRole.
void GameList::press(const QModelIndex& index, GameTilePainter::Element element) {
    // Once the notifier is gone nothing happens, not even the signals.
    if (!games_)
        return;
    const qint64 gameId = index.data(GameListModel::GameIdRole).toLongLong();
    switch (element) {
    case GameTilePainter::Element::Tile:
        emit tapped(gameId);
        break;
    case GameTilePainter::Element::Info:
        emit detailsRequested(gameId);
        break;
    case GameTilePainter::Element::Download:
        games_->startOwned(games_->downloadBinary(gameId));
        break;
    case GameTilePainter::Element::Update:
        games_->startOwned(games_->updateBinary(gameId));
        break;
    case GameTilePainter::Element::Favorite:
        games_->startOwned(games_->toggleFavorite(gameId));
        break;
    case GameTilePainter::Element::Cancel:
        games_->cancelDownload(gameId);
        break;
    case GameTilePainter::Element::Delete:
    case GameTilePainter::Element::None:
        break;
    }
}
