/*
 * Keeps a flat list model of the whole catalogue (each game with its saved binary) in step with
 * the game list notifier and the login notifier. The constructor copies both states and builds
 * rows_, which maps a game id to its row. follow reacts to each published set of fields. If the
 * list of ids differs, it resets the model and rebuilds rows_. Otherwise it turns changed games,
 * records, progress or updating into dataChanged over the affected rows through markRows. A login
 * change repaints every row. tile() builds each row's Tile on demand from the kept state, so no
 * per-row tiles are stored.
 */
#include "view/component/game/game_list_model.h"

#include "view/notifier/game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QSet>

#include <algorithm>

namespace {
// The filter's criteria are GameListFilterModel's.
constexpr quint32 kWhichGames = GameListState::Games | GameListState::SavedGameBinaries;
// Fields that only change what a tile shows about its download, never which rows exist.
constexpr quint32 kDownloads = GameListState::GameProgress | GameListState::GameUpdating;

// Adds every key that is in `before` but missing or different in `after`, and every key new in
// `after`; keys equal on both sides are left out. For example, before {1:a, 2:b} and after {2:c,
// 3:d} add 1, 2 and 3.
template <typename Value>
void collectChangedKeys(const QMap<qint64, Value>& before, const QMap<qint64, Value>& after,
                        QSet<qint64>& ids) {
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()) || after.value(it.key()) != it.value())
            ids.insert(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            ids.insert(it.key());
    }
}
} // namespace

GameListModel::GameListModel(GameListNotifier* games, LoginUserNotifier* login, QObject* parent)
    : QAbstractListModel(parent), games_(games), login_(login) {
    // Without a login notifier the plan rule is evaluated against empty auth and user, and offline
    // stays false.
    if (login_) {
        temporaryAuth_ = login_->state().temporaryAuth;
        user_ = login_->state().user;
        offline_ = login_->state().offline;
        connect(login_, &StateNotifierBase::changed, this, &GameListModel::followLogin);
    }
    if (games_) {
        state_ = games_->state();
        // Taken from the member state_ rather than a local copy, so the lists backing the
        // selection live as long as the model.
        all_ = state_.allGameWithSavedGameBinaries();
        // If two rows had the same id, the later row would win in rows_.
        for (int row = 0; row < all_.size(); ++row)
            rows_.insert(all_.game(row).id, row);
        connect(games_, &GameListNotifier::fieldsChanged, this, &GameListModel::follow);
    }
}

int GameListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(all_.size());
}

QVariant GameListModel::data(const QModelIndex& index, int role) const {
    // An index from a stale or foreign row past the end answers nothing rather than reading out of
    // range.
    if (!index.isValid() || index.row() >= all_.size())
        return {};
    if (role == TileRole)
        return QVariant::fromValue(tile(index.row()));
    return gameData(all_.game(index.row()), role, u"gameTile_");
}

QVariant GameListModel::gameData(const Game& game, int role, QStringView rowNamePrefix) {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return game.name;
    case GameIdRole:
        return game.id;
    case RowNameRole:
        // Game 42 with the default prefix is named "gameTile_42".
        return QString(rowNamePrefix + QString::number(game.id));
    default:
        return {};
    }
}

// The record and progress are optional: they are set only when the selection has a record for the
// row or the state has progress for the game's id. `open` is decided by the caller.
GameListModel::Tile GameListModel::tileOf(const GameSelection& selection, qsizetype row,
                                          const GameListState& state, bool open) {
    Tile tile;
    tile.game = selection.game(row);
    if (const SavedGameBinary* record = selection.savedGameBinary(row))
        tile.savedGameBinary = *record;
    tile.downloadStatus = selection.downloadStatus(row);
    const auto progress = state.gameProgress.constFind(tile.game.id);
    if (progress != state.gameProgress.cend())
        tile.progress = *progress;
    tile.updating = state.isUpdating(tile.game.id);
    tile.open = open;
    return tile;
}

GameListModel::Tile GameListModel::tile(int row) const {
    if (row < 0 || row >= all_.size())
        return {};
    // The plan rule needs a LoginUserState, rebuilt here from the two fields kept by followLogin;
    // offline is added to the tile separately.
    LoginUserState login;
    login.temporaryAuth = temporaryAuth_;
    login.user = user_;
    Tile tile = tileOf(all_, row, state_, GameListState::isOpenToUser(all_.game(row), login));
    tile.offline = offline_;
    return tile;
}

std::optional<GameListModel::Tile> GameListModel::tileAt(const QModelIndex& index) {
    // Goes through index.data, so it works on indexes of any proxy over this model; an index whose
    // model lacks TileRole gives an empty variant that cannot convert.
    const QVariant tile = index.data(TileRole);
    if (!tile.canConvert<Tile>())
        return std::nullopt;
    return tile.value<Tile>();
}

int GameListModel::rowOfGame(qint64 gameId) const {
    return rows_.value(gameId, -1);
}

void GameListModel::follow(GameListState::Fields fields) {
    // Publications of other fields, such as a clock tick, change no tile and emit nothing.
    if (!games_ || !(fields & (kWhichGames | kDownloads)))
        return;
    // Copies taken before state_ is replaced, so the old and new values can be compared.
    const GameListState before = state_;
    const GameSelection allBefore = all_;
    state_ = games_->state();

    if (fields & kWhichGames) {
        const GameSelection all = state_.allGameWithSavedGameBinaries();
        // Different ids or order means rows moved: a reset, and returning skips the per-row
        // comparison, which would compare unrelated games.
        if (all.ids() != allBefore.ids()) {
            beginResetModel();
            all_ = all;
            rows_.clear();
            for (int row = 0; row < all_.size(); ++row)
                rows_.insert(all_.game(row).id, row);
            endResetModel();
            return;
        }
        // Same ids in the same rows: rows_ stays valid and only the selection is replaced.
        all_ = all;
    }

    QList<int> changed;
    if (fields & kWhichGames) {
        // Same games in the same rows: only those whose game or record differs.
        for (int row = 0; row < all_.size(); ++row) {
            const SavedGameBinary* record = all_.savedGameBinary(row);
            const SavedGameBinary* recordBefore = allBefore.savedGameBinary(row);
            // A record appearing or disappearing counts as a difference, as does a changed one.
            const bool recordDiffers =
                bool(record) != bool(recordBefore) || (record && !(*record == *recordBefore));
            if (recordDiffers || !(all_.game(row) == allBefore.game(row)))
                changed.append(row);
        }
    }
    if (fields & kDownloads) {
        QSet<qint64> ids;
        collectChangedKeys(before.gameProgress, state_.gameProgress, ids);
        collectChangedKeys(before.gameUpdating, state_.gameUpdating, ids);
        for (const qint64 id : std::as_const(ids)) {
            const int row = rowOfGame(id);
            // Downloads for games that are not in the catalogue have no row to mark.
            if (row >= 0)
                changed.append(row);
        }
    }
    // Rows may appear twice (game and progress both changed); markRows removes duplicates.
    markRows(changed);
}

void GameListModel::followLogin() {
    if (!login_)
        return;
    const LoginUserState& login = login_->state();
    // An unchanged login emits nothing, so republishing the same state costs no repaint.
    if (login.temporaryAuth == temporaryAuth_ && login.user == user_ && login.offline == offline_)
        return;
    temporaryAuth_ = login.temporaryAuth;
    user_ = login.user;
    offline_ = login.offline;
    // Who is logged in decides which games are open: every tile may change.
    if (!all_.isEmpty())
        emit dataChanged(index(0), index(int(all_.size()) - 1));
}

// For example, rows 5, 3, 4, 9, 3 sort and deduplicate to 3, 4, 5, 9 and emit dataChanged(3..5)
// then (9..9).
void GameListModel::markRows(const QList<int>& rows) {
    if (rows.isEmpty())
        return;
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // One signal per run of neighbouring rows.
    int first = sorted.first();
    int last = first;
    // The loop runs one step past the end, so the last run is emitted in the same place as the
    // others.
    for (qsizetype i = 1; i <= sorted.size(); ++i) {
        if (i < sorted.size() && sorted[i] == last + 1) {
            last = sorted[i];
            continue;
        }
        emit dataChanged(index(first), index(last));
        if (i < sorted.size())
            first = last = sorted[i];
    }
}
