#pragma once

#include "domain/model/body_part.h"
#include "domain/model/game.h"
#include "domain/model/move.h"
#include "domain/model/saved_game_binary.h"
#include "domain/model/sensor.h"
#include "view/state/game_download_progress.h"
#include "view/state/game_selection.h"
#include "view/state/game_with_saved_game_binary.h"

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QMap>

struct LoginUserState;

// Everything the home screen shows about games: the catalogue, the filter criteria and the
// selection, the installation records, the running downloads and the clock of animated icons.
// Lists are implicitly shared, so a publication copies no game.
struct GameListState {
    QList<Game> games;
    QList<Sensor> sensors;
    QList<Move> moves;
    QList<BodyPartPtr> bodyParts;
    QList<SavedGameBinary> savedGameBinaries;
    QList<qint64> selectedSensorIds;
    QList<qint64> selectedMoveIds;
    QList<qint64> selectedBodyPartIds;
    bool onlyFavorite = false;
    // One entry per game whose download runs.
    QMap<qint64, GameDownloadProgress> gameProgress;
    // True while an update of that game runs.
    QMap<qint64, bool> gameUpdating;
    QDateTime dateTime = QDateTime::currentDateTime();

    bool operator==(const GameListState&) const = default;

    // The fields, for observers that show only some of them.
    enum Field : quint32 {
        Games = 1u << 0,
        Sensors = 1u << 1,
        Moves = 1u << 2,
        BodyParts = 1u << 3,
        SavedGameBinaries = 1u << 4,
        SelectedSensorIds = 1u << 5,
        SelectedMoveIds = 1u << 6,
        SelectedBodyPartIds = 1u << 7,
        OnlyFavorite = 1u << 8,
        GameProgress = 1u << 9,
        GameUpdating = 1u << 10,
        DateTime = 1u << 11,
    };
    Q_DECLARE_FLAGS(Fields, Field)
    // What the games shown, their tiles and the update count depend on: everything but the
    // clock and the criteria lists.
    static constexpr quint32 kShownGames = Games | SavedGameBinaries | SelectedSensorIds |
                                           SelectedMoveIds | SelectedBodyPartIds | OnlyFavorite |
                                           GameProgress | GameUpdating;
    // The fields that differ. Unchanged lists still share their data, so they cost nothing.
    static Fields changedFields(const GameListState& before, const GameListState& after);

    // The games that pass the filter, in catalogue order. The selections copy no game.
    GameSelection gamesToShow() const;
    // Each shown game with its installation record.
    GameSelection gameWithSavedGameBinaries() const;
    // Each catalogue game with its installation record.
    GameSelection allGameWithSavedGameBinaries() const;
    // Catalogue games (shown or not) whose installed version is older than the latest one.
    int sizeToNeedToUpdate() const;
    bool isUpdating(qint64 gameId) const;
    // Despite its name, true while a download of the game RUNS (a new request for it is then
    // ignored); the name is the one the rest of the platform knows.
    bool canStartDownload(qint64 gameId) const;
    GameListState startProgress(qint64 gameId) const;
    GameListState updateProgress(qint64 gameId, std::optional<GameDownloadProgress> progress) const;

    // Whether a game passes the current filter.
    bool isShown(const Game& game) const;
    // Whether the game is open to the logged-in user (or the player switched in): a premium
    // login opens every game, otherwise the game must list the user's plan.
    static bool isOpenToUser(const Game& game, const LoginUserState& login);
};
Q_DECLARE_OPERATORS_FOR_FLAGS(GameListState::Fields)
