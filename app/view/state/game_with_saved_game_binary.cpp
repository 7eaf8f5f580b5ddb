/*
 * Decides the download status of one game from its installation record; both the pair and
 * GameSelection go through statusOf.
 */
#include "view/state/game_with_saved_game_binary.h"

GameDownloadStatus GameWithSavedGameBinary::downloadStatus() const {
    return statusOf(game, savedGameBinary ? &*savedGameBinary : nullptr);
}

GameDownloadStatus GameWithSavedGameBinary::statusOf(const Game& game,
                                                     const SavedGameBinary* record) {
    if (!record)
        return GameDownloadStatus::NOT_YET;
    // An installed version equal to or above the latest one counts as current.
    if (record->version >= game.latestBinary.version)
        return GameDownloadStatus::LATEST;
    return GameDownloadStatus::NEEDED_TO_UPDATE;
}
