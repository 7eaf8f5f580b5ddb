#pragma once

#include "domain/model/game.h"

#include <QCoroTask>
#include <QList>

#include <optional>

// The facility's game catalogue and its favourite marks.
class GameRepository {
public:
    virtual ~GameRepository() = default;

    // Empty id lists filter nothing; no favourites switch leaves that filter out.
    virtual QCoro::Task<QList<Game>> search(QList<qint64> bodyPartIds, QList<qint64> moveIds,
                                            std::optional<bool> onlyFavorite,
                                            QList<qint64> sensorIds) = 0;
    // Starts the request and returns at once; a failure goes to the central failure handler.
    virtual void favorite(qint64 gameId, bool isFavorite) = 0;
};
