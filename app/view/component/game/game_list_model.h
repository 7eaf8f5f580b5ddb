#pragma once

#include "view/state/game_list_state.h"
#include "view/state/login_user_state.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

#include <optional>

class GameListNotifier;
class LoginUserNotifier;

// The catalogue's games, one row each, whether the filter shows them or not (GameListFilterModel
// picks the rows the grid shows). A publication touches only the rows whose tile changed: a clock
// tick none, a download's progress its game's row; only a change of the catalogue's games resets
// the model. Delegates read what they paint through TileRole.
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
        // The session is offline: nothing can be downloaded or marked.
        bool offline = false;
    };

    GameListModel(GameListNotifier* games, LoginUserNotifier* login, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The tile of `row`; a default one outside the rows.
    Tile tile(int row) const;
    // The tile `index` answers for TileRole, in this model or any model over it; none for an
    // index that answers none.
    static std::optional<Tile> tileAt(const QModelIndex& index);
    // The game of `row`, for the filter that reads it at once.
    const Game& game(int row) const { return all_.game(row); }
    // What a row showing `game` answers for `role` (GameIdRole and RowNameRole are the same
    // numbers in the queue's model); the row's name is `rowNamePrefix` and the game's id.
    static QVariant gameData(const Game& game, int role, QStringView rowNamePrefix);
    // The tile of `row` of `selection`, with its download from `state`.
    static Tile tileOf(const GameSelection& selection, qsizetype row, const GameListState& state,
                       bool open);
    // -1 when the game is not in the catalogue.
    int rowOfGame(qint64 gameId) const;

private:
    void follow(GameListState::Fields fields);
    void followLogin();
    void markRows(const QList<int>& rows);

    QPointer<GameListNotifier> games_;
    QPointer<LoginUserNotifier> login_;
    // The state the rows were built from: its lists back the selection.
    GameListState state_;
    GameSelection all_;
    QHash<qint64, int> rows_;
    // What the plan rule was evaluated against.
    std::optional<TemporaryAuth> temporaryAuth_;
    bool offline_ = false;
    UserPtr user_;
};

Q_DECLARE_METATYPE(GameListModel::Tile)
