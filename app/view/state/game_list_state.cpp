/*
 * Derives what the home screen shows from a GameListState: which games pass the filter, how each
 * pairs with its installation record, how many need updating and whether the login may open a
 * game. Filtering (isShown through passes) and pairing (select) are separate steps, and the
 * selection getters differ only in the filter they give select. Download entries change through
 * copies returned by startProgress and updateProgress. changedFields compares field by field so
 * observers learn what moved.
 */
#include "view/state/game_list_state.h"

#include "view/state/login_user_state.h"

#include <QHash>

namespace {
// Whether any of `ids` passes a filter of selected ids (an empty selection passes everything).
template <typename Criteria, typename IdOf>
bool passes(const QList<Criteria>& items, const QList<qint64>& selected, IdOf idOf) {
    // With nothing selected an item passes only if it has any criterion at all, so a game with no
    // sensors, moves or body parts is hidden even by an empty filter.
    if (selected.isEmpty())
        return !items.isEmpty();
    for (const auto& item : items) {
        if (selected.contains(idOf(item)))
            return true;
    }
    return false;
}

// For each game row that `shown` accepts, the row of its installation record (-1 for none). The
// records normally come in catalogue order (they are read for the catalogue's ids), so one walk
// pairs them; otherwise an index by id is built once.
template <typename Shown>
GameSelection select(const QList<Game>& games, const QList<SavedGameBinary>& records,
                     const Shown& shown) {
    QList<qsizetype> gameRows;
    QList<qsizetype> recordRows;
    gameRows.reserve(games.size());
    recordRows.reserve(games.size());
    qsizetype next = 0;
    for (qsizetype row = 0; row < games.size(); ++row) {
        const Game& game = games.at(row);
        // The cursor `next` advances only on a match, and it walks hidden games too so it stays in
        // step: with games [1, 2, 3] and records [1, 3], game 2 gets -1 and game 3 pairs with
        // record row 1.
        const bool paired = next < records.size() && records.at(next).id == game.id;
        if (shown(game)) {
            gameRows.append(row);
            recordRows.append(paired ? next : -1);
        }
        if (paired)
            ++next;
    }
    // Records left over, whether out of order or for games missing from the catalogue, send the
    // pairing to the index by id.
    if (next == records.size())
        return GameSelection(games, records, std::move(gameRows), std::move(recordRows));

    // Out of order: the first record of each id counts.
    QHash<qint64, qsizetype> index;
    index.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!index.contains(records.at(i).id))
            index.insert(records.at(i).id, i);
    }
    // The rows already chosen are paired again by id; a game with no record keeps -1.
    for (qsizetype i = 0; i < gameRows.size(); ++i)
        recordRows[i] = index.value(games.at(gameRows.at(i)).id, -1);
    return GameSelection(games, records, std::move(gameRows), std::move(recordRows));
}
} // namespace

GameListState::Fields GameListState::changedFields(const GameListState& before,
                                                   const GameListState& after) {
    Fields fields;
    const auto mark = [&fields](bool differs, Field field) {
        if (differs)
            fields |= field;
    };
    mark(before.games != after.games, Games);
    mark(before.sensors != after.sensors, Sensors);
    mark(before.moves != after.moves, Moves);
    mark(before.bodyParts != after.bodyParts, BodyParts);
    mark(before.savedGameBinaries != after.savedGameBinaries, SavedGameBinaries);
    mark(before.selectedSensorIds != after.selectedSensorIds, SelectedSensorIds);
    mark(before.selectedMoveIds != after.selectedMoveIds, SelectedMoveIds);
    mark(before.selectedBodyPartIds != after.selectedBodyPartIds, SelectedBodyPartIds);
    mark(before.onlyFavorite != after.onlyFavorite, OnlyFavorite);
    mark(before.gameProgress != after.gameProgress, GameProgress);
    mark(before.gameUpdating != after.gameUpdating, GameUpdating);
    mark(before.dateTime != after.dateTime, DateTime);
    return fields;
}

bool GameListState::isShown(const Game& game) const {
    // All three criteria must pass, and with onlyFavorite set the game must also be a favourite; a
    // null body part maps to id -1.
    return passes(game.sensors, selectedSensorIds, [](const Sensor& s) { return s.id(); }) &&
           passes(game.moves, selectedMoveIds, [](const Move& m) { return m.id(); }) &&
           passes(game.bodyParts, selectedBodyPartIds,
                  [](const BodyPartPtr& b) { return b ? b->id() : qint64(-1); }) &&
           (!onlyFavorite || game.isFavorite);
}

GameSelection GameListState::gamesToShow() const {
    return gameWithSavedGameBinaries();
}

GameSelection GameListState::gameWithSavedGameBinaries() const {
    return select(games, savedGameBinaries, [this](const Game& game) { return isShown(game); });
}

GameSelection GameListState::allGameWithSavedGameBinaries() const {
    return select(games, savedGameBinaries, [](const Game&) { return true; });
}

int GameListState::sizeToNeedToUpdate() const {
    if (savedGameBinaries.isEmpty())
        return 0;
    // The same walk as the pairing, counting instead of collecting.
    int count = 0;
    qsizetype next = 0;
    for (const Game& game : games) {
        if (next < savedGameBinaries.size() && savedGameBinaries.at(next).id == game.id) {
            // Only a strictly older installed version counts; an equal or newer one is up to date.
            if (savedGameBinaries.at(next).version < game.latestBinary.version)
                ++count;
            ++next;
        }
    }
    if (next == savedGameBinaries.size())
        return count;
    // The walk fell out of step, so the count is redone over the pairing by id.
    const GameSelection all = allGameWithSavedGameBinaries();
    count = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const SavedGameBinary* record = all.savedGameBinary(i);
        if (record && record->version < all.game(i).latestBinary.version)
            ++count;
    }
    return count;
}

bool GameListState::isUpdating(qint64 gameId) const {
    // A game with no entry counts as not updating.
    return gameUpdating.value(gameId, false);
}

bool GameListState::canStartDownload(qint64 gameId) const {
    // True as soon as an entry exists, including the empty one startProgress inserts before any
    // byte arrives.
    return gameProgress.contains(gameId);
}

GameListState GameListState::startProgress(qint64 gameId) const {
    GameListState next = *this;
    GameDownloadProgress progress;
    progress.gameId = gameId;
    // Inserting replaces any entry the game already has, so its received bytes start again at 0.
    next.gameProgress.insert(gameId, progress);
    return next;
}

GameListState GameListState::updateProgress(qint64 gameId,
                                            std::optional<GameDownloadProgress> progress) const {
    GameListState next = *this;
    if (progress)
        next.gameProgress.insert(gameId, *progress);
    else
        next.gameProgress.remove(gameId);
    return next;
}

bool GameListState::isOpenToUser(const Game& game, const LoginUserState& login) {
    const auto& temporary = login.temporaryAuth;
    // A premium temporary login opens everything before the user's own plan is looked at.
    if (temporary && temporary->isPremium.value_or(false))
        return true;
    const std::optional<Plan> userPlan =
        login.user && login.user->plan ? std::optional<Plan>(*login.user->plan) : std::nullopt;
    if (userPlan && userPlan->isPremium)
        return true;
    std::optional<qint64> planId;
    // The switched-in player's plan id wins over the user's own; with neither one, none is passed
    // on.
    if (temporary && temporary->planId)
        planId = temporary->planId;
    else if (userPlan)
        planId = userPlan->id;
    return !game.isNeededToUpgradePlan(planId);
}
