#pragma once

#include "domain/constant/game_download_status.h"
#include "domain/model/game.h"
#include "domain/model/saved_game_binary.h"

#include <optional>

// A game of the catalogue with its installation record, if it is installed on this machine.
struct GameWithSavedGameBinary {
    Game game;
    std::optional<SavedGameBinary> savedGameBinary;

    bool operator==(const GameWithSavedGameBinary&) const = default;

    GameDownloadStatus downloadStatus() const;
    // The rule behind downloadStatus, for a record held elsewhere (null: not installed).
    static GameDownloadStatus statusOf(const Game& game, const SavedGameBinary* record);
};
