#include "view/state/game_selection.h"

GameDownloadStatus GameSelection::downloadStatus(qsizetype i) const {
    const SavedGameBinary* record = savedGameBinary(i);
    if (!record)
        return GameDownloadStatus::NOT_YET;
    if (record->version >= game(i).latestBinary.version)
        return GameDownloadStatus::LATEST;
    return GameDownloadStatus::NEEDED_TO_UPDATE;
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
