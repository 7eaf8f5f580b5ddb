#pragma once

#include "domain/model/saved_game_binary.h"

#include <QCoroTask>
#include <QList>
#include <QSet>

#include <optional>

// The installation records of the games unpacked on this machine, one per game.
class SavedGameBinaryRepository {
public:
    virtual ~SavedGameBinaryRepository() = default;

    virtual QCoro::Task<std::optional<SavedGameBinary>> findByGameId(qint64 gameId) = 0;
    // The records found for `gameIds`, in their order; games without a record are left out.
    virtual QCoro::Task<QList<SavedGameBinary>> findByGameIds(QList<qint64> gameIds) = 0;
    // The ids of every game that has a record, in the catalogue or not.
    virtual QCoro::Task<QSet<qint64>> recordedGameIds() = 0;
    virtual QCoro::Task<void> save(SavedGameBinary record) = 0;
    virtual QCoro::Task<void> remove(qint64 gameId) = 0;
};
