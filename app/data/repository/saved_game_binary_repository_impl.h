#pragma once

#include "domain/repository/saved_game_binary_repository.h"

// Under "saved_game_binary.<game id>" in the settings store.
class SavedGameBinaryRepositoryImpl : public SavedGameBinaryRepository {
public:
    static QString key(qint64 gameId);
    // What every record's key starts with.
    static QString keyPrefix();

    QCoro::Task<std::optional<SavedGameBinary>> findByGameId(qint64 gameId) override;
    QCoro::Task<QList<SavedGameBinary>> findByGameIds(QList<qint64> gameIds) override;
    QCoro::Task<QSet<qint64>> recordedGameIds() override;
    QCoro::Task<void> save(SavedGameBinary record) override;
    QCoro::Task<void> remove(qint64 gameId) override;
};
