#include "data/repository/saved_game_binary_repository_impl.h"

#include "data/repository/local_json.h"

QString SavedGameBinaryRepositoryImpl::key(qint64 gameId) {
    return u"saved_game_binary." + QString::number(gameId);
}

QCoro::Task<std::optional<SavedGameBinary>>
SavedGameBinaryRepositoryImpl::findByGameId(qint64 gameId) {
    co_return co_await LocalJson::read<SavedGameBinary>(key(gameId));
}

QCoro::Task<QList<SavedGameBinary>>
SavedGameBinaryRepositoryImpl::findByGameIds(QList<qint64> gameIds) {
    QList<SavedGameBinary> records;
    for (const qint64 gameId : gameIds) {
        if (auto record = co_await findByGameId(gameId))
            records.append(std::move(*record));
    }
    co_return records;
}

QCoro::Task<void> SavedGameBinaryRepositoryImpl::save(SavedGameBinary record) {
    const QString recordKey = key(record.id);
    co_await LocalJson::write(recordKey, std::move(record));
}

QCoro::Task<void> SavedGameBinaryRepositoryImpl::remove(qint64 gameId) {
    co_await AppStorage::write(key(gameId), std::nullopt);
}
