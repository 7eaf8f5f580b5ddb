#include "view/component/game/launch_queue_panel.h"

#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/game/game_tile_painter.h"
#include "view/component/game/launch_button.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/launch_reserved_game_list_notifier.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace {
constexpr int kGap = 10;
const GameTilePainter::Options kQueueTile{false, false, false, false, true};
const QColor kPanelGround(0xEE, 0xEE, 0xEE);
const QColor kPositionDisc(0x33, 0x33, 0x33);
const QColor kDropLine(0x1E, 0x88, 0xE5);

int tileWidthFor(int panelWidth) {
    return panelWidth * 68 / 100;
}

class QueueDelegate : public QStyledItemDelegate {
public:
    QueueDelegate(LaunchQueueModel* model, QListView* view)
        : QStyledItemDelegate(view), model_(model), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int width = tileWidthFor(view_->viewport()->width());
        const QRect rect(option.rect.left() + (option.rect.width() - width) / 2,
                         option.rect.top() + kGap / 2, width, int(width / 1.25));
        const std::optional<GameListModel::Tile> tile = GameListModel::tileAt(index);
        if (!tile)
            return;
        const auto picture = GameTilePainter::picture(tile->game, rect.width(),
                                                      painter->device()->devicePixelRatioF());
        GameTilePainter::paint(*painter, rect, *tile, kQueueTile, picture, kPanelGround);
        paintPosition(
            *painter,
            QRect(option.rect.left(), rect.top(), rect.left() - option.rect.left(), rect.height()),
            index.row() + 1);
        if (option.state & QStyle::State_HasFocus) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(QColor(0x1E, 0x88, 0xE5), 3));
            painter->drawRoundedRect(QRectF(rect).adjusted(-1.5, -1.5, 1.5, 1.5), 9, 9);
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const int width = tileWidthFor(view_->viewport()->width());
        return {view_->viewport()->width(), int(width / 1.25) + kGap};
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int width = tileWidthFor(view_->viewport()->width());
        const QPoint origin(option.rect.left() + (option.rect.width() - width) / 2,
                            option.rect.top() + kGap / 2);
        const std::optional<GameListModel::Tile> tile = GameListModel::tileAt(index);
        if (!tile || GameTilePainter::elementAt(mouse->position().toPoint() - origin, width, *tile,
                                                kQueueTile) != GameTilePainter::Element::Delete)
            return false;
        if (const auto queue = model_->queue()) {
            const qint64 gameId = model_->data(index, LaunchQueueModel::GameIdRole).toLongLong();
            queue->startOwned(queue->deleteReserved(gameId));
        }
        return true;
    }

private:
    // The entry's place in the order GO follows, in a disc in the margin left of the tile.
    static void paintPosition(QPainter& painter, const QRect& margin, int position) {
        const int side = std::min({margin.width() * 3 / 4, margin.height(), 40});
        if (side < 12)
            return;
        const QRect disc(margin.left() + (margin.width() - side) / 2,
                         margin.top() + (margin.height() - side) / 2, side, side);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPositionDisc);
        painter.drawEllipse(disc);
        QFont font = painter.font();
        font.setPixelSize(std::max(8, side / 2));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(disc, Qt::AlignCenter, QString::number(position));
        painter.restore();
    }

    LaunchQueueModel* model_;
    QListView* view_;
};

// The queue's list: besides dragging, its entries move and leave by a context menu (right click,
// the Menu key, Shift+F10) and by the Delete key.
//
// A drag drops between two entries: above an entry when the pointer is over its upper half, below
// it over its lower half, with a line where it will land. The dragged entry is known by its game,
// so a queue rebuilt during the drag (a download's progress) still moves the right one.
// QListView's own drop tells above from below by the pointer's left or right half, which on this
// vertical list moved an entry one place short of where it was dropped as often as not.
class QueueList : public QListView {
public:
    QueueList(LaunchQueueModel* model, QWidget* parent) : QListView(parent), model_(model) {}

    // The model is rebuilt on every change of the queue: keep the keyboard on the same game (a
    // moved entry is followed), or at the same place when it left.
    void followResets() {
        connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            const QModelIndex current = currentIndex();
            // A second reset before the first was settled: the first one's game still counts.
            if (currentRow_ >= 0 || !current.isValid())
                return;
            currentRow_ = current.row();
            currentGame_ = model_->data(current, LaunchQueueModel::GameIdRole).toLongLong();
        });
        // Queued: the view settles its own current index after the reset, and the menu that
        // moved the entry gives the focus back meanwhile.
        connect(model_, &QAbstractItemModel::modelReset, this, &QueueList::restoreCurrent,
                Qt::QueuedConnection);
    }

    // Where a drop at `point` (viewport coordinates) lands: the row it goes before, or the row
    // count for the end.
    int gapAt(const QPoint& point) const {
        const int rows = model_->rowCount();
        for (int row = 0; row < rows; ++row) {
            if (point.y() < visualRect(model_->index(row)).center().y())
                return row;
        }
        return rows;
    }

protected:
    void startDrag(Qt::DropActions) override {
        const QModelIndex index = currentIndex();
        if (!index.isValid())
            return;
        const QRect rect = visualRect(index);
        auto* drag = new QDrag(this);
        drag->setMimeData(model_->mimeData({index}));
        drag->setPixmap(viewport()->grab(rect));
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - rect.topLeft());
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!event->mimeData()->hasFormat(LaunchQueueModel::gameMimeType())) {
            event->ignore();
            return;
        }
        setState(DraggingState);
        showGap(event);
    }

    void dragMoveEvent(QDragMoveEvent* event) override {
        if (!event->mimeData()->hasFormat(LaunchQueueModel::gameMimeType())) {
            event->ignore();
            return;
        }
        showGap(event);
        // Near the top or bottom edge the list scrolls on by itself.
        const QRect area = viewport()->rect();
        const int y = event->position().toPoint().y();
        if (y - area.top() < autoScrollMargin() || area.bottom() - y < autoScrollMargin())
            startAutoScroll();
    }

    void dragLeaveEvent(QDragLeaveEvent*) override { endDrag(); }

    void dropEvent(QDropEvent* event) override {
        const QByteArray id = event->mimeData()->data(LaunchQueueModel::gameMimeType());
        const int row = id.isEmpty() ? -1 : model_->rowOf(id.toLongLong());
        const int gap = gapAt(event->position().toPoint());
        endDrag();
        if (row < 0) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        // The gap counts the dragged entry as still in place, as the queue's reorder does.
        model_->moveRows({}, row, 1, {}, gap);
    }

    void paintEvent(QPaintEvent* event) override {
        QListView::paintEvent(event);
        if (dropGap_ < 0)
            return;
        const int rows = model_->rowCount();
        int y = 0;
        if (rows == 0)
            y = kGap / 2;
        else if (dropGap_ < rows)
            y = visualRect(model_->index(dropGap_)).top();
        else
            y = visualRect(model_->index(rows - 1)).bottom() + 1;
        const int width = tileWidthFor(viewport()->width());
        const int left = (viewport()->width() - width) / 2;
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kDropLine, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPoint(left, y), QPoint(left + width, y));
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
            const QPoint centre = visualRect(currentIndex()).center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre,
                                   viewport()->mapToGlobal(centre));
            contextMenuEvent(&menu);
            return;
        }
        if (event->key() == Qt::Key_Delete && currentIndex().isValid()) {
            remove(currentIndex().row());
            return;
        }
        QListView::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        const QModelIndex index =
            event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
        if (!index.isValid())
            return;
        const int row = index.row();
        const S& s = S::current();
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("queueEntryMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The queue's positions count an entry as still in place: down by one is row + 2.
        if (row > 0)
            menu->addAction(s.button__move_up(), this, [this, row] { move(row, row - 1); });
        if (row + 1 < model_->rowCount())
            menu->addAction(s.button__move_down(), this, [this, row] { move(row, row + 2); });
        menu->addAction(s.button__remove_from_queue(), this, [this, row] { remove(row); });
        menu->popup(event->reason() == QContextMenuEvent::Mouse
                        ? event->globalPos()
                        : viewport()->mapToGlobal(visualRect(index).center()));
    }

private:
    void showGap(QDropEvent* event) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        const int gap = gapAt(event->position().toPoint());
        if (gap != dropGap_) {
            dropGap_ = gap;
            viewport()->update();
        }
    }

    void endDrag() {
        stopAutoScroll();
        setState(NoState);
        dropGap_ = -1;
        viewport()->update();
    }

    void restoreCurrent() {
        const int before = std::exchange(currentRow_, -1);
        const int rows = model_->rowCount();
        if (before < 0 || rows == 0)
            return;
        int row = std::min(before, rows - 1);
        for (int i = 0; i < rows; ++i) {
            if (model_->data(model_->index(i), LaunchQueueModel::GameIdRole).toLongLong() ==
                currentGame_)
                row = i;
        }
        setCurrentIndex(model_->index(row));
    }

    void move(int row, int destination) {
        if (row < model_->rowCount())
            model_->moveRows({}, row, 1, {}, destination);
    }

    void remove(int row) {
        const auto queue = model_->queue();
        if (!queue || row >= model_->rowCount())
            return;
        const qint64 gameId =
            model_->data(model_->index(row), LaunchQueueModel::GameIdRole).toLongLong();
        queue->startOwned(queue->deleteReserved(gameId));
    }

    LaunchQueueModel* model_;
    int currentRow_ = -1;
    qint64 currentGame_ = 0;
    // The gap a drag would drop into, shown as a line; -1 without a drag.
    int dropGap_ = -1;
};
} // namespace

LaunchQueueModel::LaunchQueueModel(GameListNotifier* games, LoginUserNotifier* login,
                                   QObject* parent)
    : QAbstractListModel(parent), games_(games), login_(login) {
    if (games_) {
        // The queue shows catalogue games whatever the filter: a filter change leaves it be.
        constexpr quint32 kQueueShows = GameListState::Games | GameListState::SavedGameBinaries |
                                        GameListState::GameProgress | GameListState::GameUpdating;
        connect(games_, &GameListNotifier::fieldsChanged, this, [this](GameListState::Fields f) {
            if (f & kQueueShows)
                refresh();
        });
    }
    if (login_)
        connect(login_, &StateNotifierBase::changed, this, &LaunchQueueModel::followLogin);
    followLogin();
}

void LaunchQueueModel::followLogin() {
    // The queue holder belongs to one login state; the container has just replaced it.
    const auto queue = Providers::instance().launchReservedGameListNotifier();
    if (queue != queue_) {
        disconnect(queueConnection_);
        queue_ = queue;
        queueConnection_ =
            connect(queue_.get(), &StateNotifierBase::changed, this, &LaunchQueueModel::refresh);
    }
    refresh();
}

void LaunchQueueModel::refresh() {
    QList<qint64> queued;
    if (queue_ && queue_->state().bookmark)
        queued = queue_->state().bookmark->gameIds;
    GameListState state = games_ ? games_->state() : GameListState{};
    GameSelection all = state.allGameWithSavedGameBinaries();
    QHash<qint64, qsizetype> rowOf;
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        rowOf.insert(all.game(i).id, i);
    QList<qsizetype> rows;
    for (const qint64 id : queued) {
        const auto found = rowOf.constFind(id);
        if (found != rowOf.cend())
            rows.append(*found);
    }
    // Queues are short: rebuilding the rows costs nothing worth saving.
    beginResetModel();
    queued_ = queued;
    state_ = std::move(state);
    all_ = std::move(all);
    rows_ = std::move(rows);
    endResetModel();
}

int LaunchQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant LaunchQueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    if (role == GameListModel::TileRole)
        return QVariant::fromValue(tile(index.row()));
    const Game& game = all_.game(rows_.at(index.row()));
    if (role == Qt::AccessibleTextRole)
        return QString(QString::number(index.row() + 1) + u". " + game.name);
    return GameListModel::gameData(game, role, u"queueEntry_");
}

const QString& LaunchQueueModel::gameMimeType() {
    static const QString type = QStringLiteral("application/x-tovalin-queued-game");
    return type;
}

QStringList LaunchQueueModel::mimeTypes() const {
    return {gameMimeType()};
}

QMimeData* LaunchQueueModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty() || !indexes.first().isValid())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(gameMimeType(),
                  QByteArray::number(indexes.first().data(GameIdRole).toLongLong()));
    return data;
}

int LaunchQueueModel::rowOf(qint64 gameId) const {
    for (int row = 0; row < rows_.size(); ++row) {
        if (all_.game(rows_.at(row)).id == gameId)
            return row;
    }
    return -1;
}

Qt::ItemFlags LaunchQueueModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

bool LaunchQueueModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                const QModelIndex& destinationParent, int destinationChild) {
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || !queue_ ||
        sourceRow < 0 || sourceRow >= rows_.size() || destinationChild < 0 ||
        destinationChild > rows_.size())
        return false;
    if (destinationChild == sourceRow || destinationChild == sourceRow + 1)
        return false;
    // The queue's positions are those of the stored list, which may hold ids not shown here:
    // the dragged game goes just before the game now shown at the drop row, or just after the
    // last one shown, and the unseen ids keep their places.
    const auto storedIndexOf = [this](int row) {
        return int(queued_.indexOf(all_.game(rows_.at(row)).id));
    };
    const int from = storedIndexOf(sourceRow);
    const int to = destinationChild < rows_.size() ? storedIndexOf(destinationChild)
                                                   : storedIndexOf(int(rows_.size()) - 1) + 1;
    if (from < 0 || to < 0)
        return false;
    queue_->startOwned(queue_->reorder(from, to));
    return true;
}

GameListModel::Tile LaunchQueueModel::tile(int row) const {
    if (row < 0 || row >= rows_.size())
        return {};
    // Only games the player could queue are here; the plan rule does not dim them.
    return GameListModel::tileOf(all_, rows_.at(row), state_, true);
}

LaunchQueuePanel::LaunchQueuePanel(GameListNotifier* games, LoginUserNotifier* login,
                                   QWidget* parent)
    : QWidget(parent), model_(new LaunchQueueModel(games, login, this)),
      list_(new QueueList(model_, this)), empty_(new QLabel(this)),
      go_(new LaunchButton(QString(), this)) {
    setObjectName(QStringLiteral("launchQueuePanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#launchQueuePanel { background: %1; }"
                                 "QListView { background: %1; border: none; }")
                      .arg(kPanelGround.name()));
    list_->setObjectName(QStringLiteral("launchQueueList"));
    static_cast<QueueList*>(list_)->followResets();
    connect(&JsonCacheManager::instance(), &JsonCacheManager::imageReady, list_->viewport(),
            qOverload<>(&QWidget::update));
    list_->setModel(model_);
    list_->setItemDelegate(new QueueDelegate(model_, list_));
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    // The list draws its own line where a drop lands.
    list_->setDropIndicatorShown(false);
    empty_->setObjectName(QStringLiteral("launchQueueEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    go_->setObjectName(QStringLiteral("launchButton"));
    connect(go_, &QAbstractButton::clicked, this, &LaunchQueuePanel::runGames);
    connect(model_, &QAbstractItemModel::modelReset, this, &LaunchQueuePanel::refresh);
    if (login)
        connect(login, &StateNotifierBase::changed, this, &LaunchQueuePanel::refresh);
    refresh();
}

void LaunchQueuePanel::refresh() {
    empty_->setText(S::current().text__launch_app_not_selected());
    empty_->setVisible(model_->isQueueEmpty());
    list_->setVisible(!model_->isQueueEmpty());
    const QString name = S::current().label__launch_queue();
    if (list_->accessibleName() != name)
        list_->setAccessibleName(name);
    const QString ok = S::current().button__ok();
    go_->setText(ok);
    go_->setAccessibleName(ok);
}

void LaunchQueuePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int goWidth = width() * 76 / 100;
    go_->setGeometry((width() - goWidth) / 2, height() - 8 - 52, goWidth, 52);
    list_->setGeometry(0, 0, width(), std::max(0, height() - 66));
    empty_->setGeometry(0, 0, width(), std::max(0, height() - 66));
    list_->doItemsLayout();
}

void LaunchQueuePanel::runGames() {
    const auto queue = model_->queue();
    if (!queue)
        return;
    // The press does not wait: the overlay blocks input until the run ends or fails.
    Async::startDetached(runQueue(queue));
}

QCoro::Task<void>
LaunchQueuePanel::runQueue(std::shared_ptr<LaunchReservedGameListNotifier> queue) {
    LoadingStateNotifier& loading = Providers::instance().loadingStateNotifier();
    const auto keep = loading.keepAlive();
    loading.startLoading(S::current().text__launch_next_app());
    // The overlay names the game that runs, and can stop it.
    const QMetaObject::Connection naming = connect(
        queue.get(), &StateNotifierBase::changed, &loading, [&loading, queue = queue.get()] {
            if (const std::optional<RunningGame>& running = queue->state().running)
                loading.setLabel(S::current().text__running_game(running->name, running->position,
                                                                 running->count));
        });
    loading.offerStop([weak = std::weak_ptr(queue)] {
        if (const auto queue = weak.lock())
            queue->stopRunningGame();
    });
    const auto ended = qScopeGuard([&] {
        disconnect(naming);
        loading.endLoading();
    });
    co_await queue->runGames();
}
