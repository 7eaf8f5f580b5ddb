#include "view/state/game_with_saved_game_binary.h"

GameDownloadStatus GameWithSavedGameBinary::downloadStatus() const {
    if (!savedGameBinary)
        return GameDownloadStatus::NOT_YET;
    if (savedGameBinary->version >= game.latestBinary.version)
        return GameDownloadStatus::LATEST;
    return GameDownloadStatus::NEEDED_TO_UPDATE;
}
