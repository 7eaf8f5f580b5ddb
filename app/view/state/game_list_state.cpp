#include "view/state/game_list_state.h"

#include "view/state/login_user_state.h"

#include <QHash>

namespace {
// Whether any of `ids` passes a filter of selected ids (an empty selection passes everything).
template <typename Criteria, typename IdOf>
bool passes(const QList<Criteria>& items, const QList<qint64>& selected, IdOf idOf) {
    for (const auto& item : items) {
        if (selected.isEmpty() || selected.contains(idOf(item)))
            return true;
    }
    return false;
}

QList<GameWithSavedGameBinary> pair(const QList<SavedGameBinary>& records, qsizetype expected,
                                    const auto& forEachGame) {
    // The first record of each id counts; one index for the whole list.
    QHash<qint64, qsizetype> index;
    index.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        if (!index.contains(records[i].id))
            index.insert(records[i].id, i);
    QList<GameWithSavedGameBinary> paired;
    paired.reserve(expected);
    forEachGame([&](const Game& game) {
        const auto found = index.constFind(game.id);
        paired.append(GameWithSavedGameBinary{
            game, found == index.cend() ? std::nullopt
                                        : std::optional<SavedGameBinary>(records[*found])});
    });
    return paired;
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
    return passes(game.sensors, selectedSensorIds, [](const Sensor& s) { return s.id(); }) &&
           passes(game.moves, selectedMoveIds, [](const Move& m) { return m.id(); }) &&
           passes(game.bodyParts, selectedBodyPartIds,
                  [](const BodyPartPtr& b) { return b ? b->id() : qint64(-1); }) &&
           (!onlyFavorite || game.isFavorite);
}

QList<Game> GameListState::gamesToShow() const {
    QList<Game> shown;
    shown.reserve(games.size());
    for (const Game& game : games) {
        if (isShown(game))
            shown.append(game);
    }
    return shown;
}

QList<GameWithSavedGameBinary> GameListState::gameWithSavedGameBinaries() const {
    return pair(savedGameBinaries, games.size(), [this](const auto& add) {
        for (const Game& game : games) {
            if (isShown(game))
                add(game);
        }
    });
}

QList<GameWithSavedGameBinary> GameListState::allGameWithSavedGameBinaries() const {
    return pair(savedGameBinaries, games.size(), [this](const auto& add) {
        for (const Game& game : games)
            add(game);
    });
}

int GameListState::sizeToNeedToUpdate() const {
    if (savedGameBinaries.isEmpty())
        return 0;
    // Only the versions are needed: no pairs are built.
    QHash<qint64, const Version*> installed;
    installed.reserve(savedGameBinaries.size());
    for (const SavedGameBinary& record : savedGameBinaries)
        if (!installed.contains(record.id))
            installed.insert(record.id, &record.version);
    int count = 0;
    for (const Game& game : games) {
        const auto found = installed.constFind(game.id);
        if (found != installed.cend() && **found < game.latestBinary.version)
            ++count;
    }
    return count;
}

bool GameListState::isUpdating(qint64 gameId) const {
    return gameUpdating.value(gameId, false);
}

bool GameListState::canStartDownload(qint64 gameId) const {
    return gameProgress.contains(gameId);
}

GameListState GameListState::startProgress(qint64 gameId) const {
    GameListState next = *this;
    GameDownloadProgress progress;
    progress.gameId = gameId;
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
    if (temporary && temporary->isPremium.value_or(false))
        return true;
    const std::optional<Plan> userPlan =
        login.user && login.user->plan ? std::optional<Plan>(*login.user->plan) : std::nullopt;
    if (userPlan && userPlan->isPremium)
        return true;
    std::optional<qint64> planId;
    if (temporary && temporary->planId)
        planId = temporary->planId;
    else if (userPlan)
        planId = userPlan->id;
    return !game.isNeededToUpgradePlan(planId);
}
