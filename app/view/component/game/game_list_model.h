#pragma once

#include "view/state/game_list_state.h"
#include "view/state/login_user_state.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

#include <optional>

class GameListNotifier;
class LoginUserNotifier;

// The games the catalogue shows, one row each, for the grid's view and its painting delegate, which
// reads what it paints through TileRole. A publication touches only the rows whose tile changed: a
// clock tick none, a download's progress its game's row; only a change of which games are shown
// resets the model.
class GameListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        GameIdRole = Qt::UserRole + 1,
        // "gameTile_<id>", the row's name for tests and automation.
        RowNameRole,
        // The row's Tile.
        TileRole,
    };

    // What one tile shows: a value, kept by whoever asked for it as long as it likes.
    struct Tile {
        Game game;
        std::optional<SavedGameBinary> savedGameBinary;
        GameDownloadStatus downloadStatus = GameDownloadStatus::NOT_YET;
        std::optional<GameDownloadProgress> progress;
        bool updating = false;
        // Open to the current user by the plan rule.
        bool open = false;
    };

    GameListModel(GameListNotifier* games, LoginUserNotifier* login, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The tile of `row`; a default one outside the rows.
    Tile tile(int row) const;
    // The tile `index` answers for TileRole, in this model or any model over it; none for an
    // index that answers none.
    static std::optional<Tile> tileAt(const QModelIndex& index);
    // What a row showing `game` answers for `role` (GameIdRole and RowNameRole are the same
    // numbers in the queue's model); the row's name is `rowNamePrefix` and the game's id.
    static QVariant gameData(const Game& game, int role, QStringView rowNamePrefix);
    // The tile of `row` of `selection`, with its download from `state`.
    static Tile tileOf(const GameSelection& selection, qsizetype row, const GameListState& state,
                       bool open);
    // -1 when the game is not shown.
    int rowOfGame(qint64 gameId) const;

private:
    void follow(GameListState::Fields fields);
    void followLogin();
    void markRows(const QList<int>& rows);

    QPointer<GameListNotifier> games_;
    QPointer<LoginUserNotifier> login_;
    // The state the rows were built from: its lists back the selection.
    GameListState state_;
    GameSelection shown_;
    QHash<qint64, int> rows_;
    // What the plan rule was evaluated against.
    std::optional<TemporaryAuth> temporaryAuth_;
    UserPtr user_;
};

Q_DECLARE_METATYPE(GameListModel::Tile)
