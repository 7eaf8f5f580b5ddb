#include "data/repository/saved_game_binary_repository_impl.h"

#include "data/repository/local_json.h"

namespace {
// The record keys among `stored` (read by the records' prefix), by game id.
QHash<qint64, QString> keysByGame(const QHash<QString, QString>& stored) {
    const qsizetype prefixLength = SavedGameBinaryRepositoryImpl::keyPrefix().size();
    QHash<qint64, QString> keyOfGame;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        bool isId = false;
        const qint64 gameId = QStringView(it.key()).mid(prefixLength).toLongLong(&isId);
        if (isId)
            keyOfGame.insert(gameId, it.key());
    }
    return keyOfGame;
}
} // namespace

QString SavedGameBinaryRepositoryImpl::keyPrefix() {
    return QStringLiteral("saved_game_binary.");
}

QString SavedGameBinaryRepositoryImpl::key(qint64 gameId) {
    return keyPrefix() + QString::number(gameId);
}

QCoro::Task<std::optional<SavedGameBinary>>
SavedGameBinaryRepositoryImpl::findByGameId(qint64 gameId) {
    co_return co_await LocalJson::read<SavedGameBinary>(key(gameId));
}

QCoro::Task<QList<SavedGameBinary>>
SavedGameBinaryRepositoryImpl::findByGameIds(QList<qint64> gameIds) {
    // Every record in one reading of the store, matched by id: the catalogue asks for all its
    // games at every filter change, and a look at the store's file per game (10,000 of them) held
    // the window for a tenth of a second.
    const QHash<QString, QString> stored = co_await AppStorage::readPrefixed(keyPrefix());
    const QHash<qint64, QString> keyOfGame = keysByGame(stored);
    QList<SavedGameBinary> records;
    for (const qint64 gameId : std::as_const(gameIds)) {
        const auto found = keyOfGame.constFind(gameId);
        if (found != keyOfGame.cend())
            records.append(LocalJson::parse<SavedGameBinary>(*found, stored.value(*found)));
    }
    co_return records;
}

QCoro::Task<QSet<qint64>> SavedGameBinaryRepositoryImpl::recordedGameIds() {
    const QHash<QString, QString> stored = co_await AppStorage::readPrefixed(keyPrefix());
    const QHash<qint64, QString> keyOfGame = keysByGame(stored);
    co_return QSet<qint64>(keyOfGame.keyBegin(), keyOfGame.keyEnd());
}

QCoro::Task<void> SavedGameBinaryRepositoryImpl::save(SavedGameBinary record) {
    const QString recordKey = key(record.id);
    co_await LocalJson::write(recordKey, std::move(record));
}

QCoro::Task<void> SavedGameBinaryRepositoryImpl::remove(qint64 gameId) {
    co_await AppStorage::write(key(gameId), std::nullopt);
}
