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
    QStringList keys;
    keys.reserve(gameIds.size());
    for (const qint64 gameId : std::as_const(gameIds))
        keys.append(key(gameId));
    // One reading for the whole catalogue: a look at the store's file per game held the window
    // for a tenth of a second at every filter change of 10,000 games.
    const QHash<QString, QString> stored = co_await AppStorage::readMany(keys);
    QList<SavedGameBinary> records;
    for (const QString& recordKey : std::as_const(keys)) {
        const auto found = stored.constFind(recordKey);
        if (found != stored.cend())
            records.append(LocalJson::parse<SavedGameBinary>(recordKey, *found));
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
