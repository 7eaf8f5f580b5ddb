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

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
constexpr int kGap = 10;
const GameTilePainter::Options kQueueTile{false, false, false, false, true};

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
        GameTilePainter::paint(*painter, rect, model_->tile(index.row()), kQueueTile, std::nullopt);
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
        const auto element = GameTilePainter::elementAt(mouse->position().toPoint() - origin, width,
                                                        model_->tile(index.row()), kQueueTile);
        if (element != GameTilePainter::Element::Delete)
            return false;
        if (const auto queue = model_->queue()) {
            const qint64 gameId = model_->data(index, LaunchQueueModel::GameIdRole).toLongLong();
            queue->startOwned(queue->deleteReserved(gameId));
        }
        return true;
    }

private:
    LaunchQueueModel* model_;
    QListView* view_;
};
} // namespace

LaunchQueueModel::LaunchQueueModel(GameListNotifier* games, LoginUserNotifier* login,
                                   QObject* parent)
    : QAbstractListModel(parent), games_(games), login_(login) {
    if (games_) {
        connect(games_, &GameListNotifier::fieldsChanged, this, [this](GameListState::Fields f) {
            if (f & GameListState::kShownGames)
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
    const Game& game = all_.game(rows_.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return game.name;
    case GameIdRole:
        return game.id;
    case RowNameRole:
        return QStringLiteral("queueEntry_%1").arg(game.id);
    default:
        return {};
    }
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
    queue_->startOwned(queue_->reorder(sourceRow, destinationChild));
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
    : QWidget(parent), model_(new LaunchQueueModel(games, login, this)), list_(new QListView(this)),
      empty_(new QLabel(this)), go_(new LaunchButton(QString(), this)) {
    setObjectName(QStringLiteral("launchQueuePanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#launchQueuePanel { background: #EEEEEE; }"
                                 "QListView { background: transparent; border: none; }"));
    list_->setObjectName(QStringLiteral("launchQueueList"));
    list_->setAccessibleName(QStringLiteral("Launch queue"));
    list_->setModel(model_);
    list_->setItemDelegate(new QueueDelegate(model_, list_));
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDropIndicatorShown(true);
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
    LoadingStateNotifier& loading = Providers::instance().loadingStateNotifier();
    // The press does not wait: the overlay blocks input until the run ends or fails.
    Async::startDetached(loading.loading(queue->runGames(), S::current().text__launch_next_app()));
}
