#pragma once

#include "view/component/game/game_list_model.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class GameListNotifier;
class LaunchButton;
class LaunchReservedGameListNotifier;
class LoginUserNotifier;
class QLabel;
class QListView;

// The current player's launch queue as rows: one per queued id whose game is in the catalogue, in
// the queue's order (ids of games that left the catalogue stay queued, unseen). Dragging a row
// moves it (moveRows), which reorders the queue. A row is read out with its place in the order
// ("2. name"), as the panel shows it.
class LaunchQueueModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The catalogue model's roles: its gameData answers them.
    enum Role {
        GameIdRole = GameListModel::GameIdRole,
        RowNameRole = GameListModel::RowNameRole,
        TileRole = GameListModel::TileRole,
    };

    LaunchQueueModel(GameListNotifier* games, LoginUserNotifier* login, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    // A dragged row carries its game's id, not its row: the queue may be rebuilt during the drag.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    static const QString& gameMimeType();
    // The row of `gameId`, or -1.
    int rowOf(qint64 gameId) const;
    // `destinationChild` counts the moved row as still in place, as the queue's reorder does; the
    // rows are translated to the stored list's positions, around the ids not shown.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

    // What the row's tile shows (what TileRole answers).
    GameListModel::Tile tile(int row) const;
    // Whether the queue holds no id at all ("No app selected").
    bool isQueueEmpty() const { return queued_.isEmpty(); }
    // The queue holder of the current login state.
    std::shared_ptr<LaunchReservedGameListNotifier> queue() const { return queue_; }

private:
    void followLogin();
    void refresh();

    QPointer<GameListNotifier> games_;
    QPointer<LoginUserNotifier> login_;
    std::shared_ptr<LaunchReservedGameListNotifier> queue_;
    QMetaObject::Connection queueConnection_;
    QList<qint64> queued_;
    GameListState state_;
    GameSelection all_;
    // Rows of `all_` shown, in queue order.
    QList<qsizetype> rows_;
};

// The right-hand panel of the home screen: the queue's tiles (68 % of the panel wide, with the
// delete cross), "No app selected" while the queue is empty, and the GO button at the bottom,
// which runs the queue under the loading overlay.
class LaunchQueuePanel : public QWidget {
    Q_OBJECT
public:
    LaunchQueuePanel(GameListNotifier* games, LoginUserNotifier* login, QWidget* parent = nullptr);

    LaunchQueueModel* queueModel() const { return model_; }
    QListView* list() const { return list_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void runGames();
    static QCoro::Task<void> runQueue(std::shared_ptr<LaunchReservedGameListNotifier> queue);

    LaunchQueueModel* model_;
    QListView* list_;
    QLabel* empty_;
    LaunchButton* go_;
};
