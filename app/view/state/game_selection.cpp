/*
 * Reads a selection row by row through its row lists. at copies the game and its record into a
 * standalone pair, while downloadStatus works from the record pointer and makes no copy.
 */
#include "view/state/game_selection.h"

GameDownloadStatus GameSelection::downloadStatus(qsizetype i) const {
    return GameWithSavedGameBinary::statusOf(game(i), savedGameBinary(i));
}

GameWithSavedGameBinary GameSelection::at(qsizetype i) const {
    const SavedGameBinary* record = savedGameBinary(i);
    return GameWithSavedGameBinary{game(i),
                                   record ? std::optional<SavedGameBinary>(*record) : std::nullopt};
}

QList<qint64> GameSelection::ids() const {
    QList<qint64> ids;
    ids.reserve(size());
    for (const qsizetype row : gameRows_)
        ids.append(games_.at(row).id);
    return ids;
}
