/*
 * Searches games and marks favourites through GameService. search turns the filters into a query,
 * awaits the answer and reads its array into Game records. favorite sends a detached update
 * without waiting.
 */
#include "data/repository/game_repository_impl.h"

#include "data/api/api_client_creator.h"
#include "data/repository/response_reader.h"
#include "support/async.h"

namespace {
// Builds a JSON array of the ids in list order; an empty list gives [], never null.
Json ids(const QList<qint64>& list) {
    Json array = Json::array();
    for (const qint64 id : list)
        array.push_back(id);
    return array;
}
} // namespace

GameRepositoryImpl::GameRepositoryImpl()
    : GameRepositoryImpl(GameService::create(ApiClientCreator::create())) {}

GameRepositoryImpl::GameRepositoryImpl(std::shared_ptr<GameService> service)
    : service_(std::move(service)) {}

Json GameRepositoryImpl::searchQuery(const QList<qint64>& bodyPartIds, const QList<qint64>& moveIds,
                                     std::optional<bool> onlyFavorite,
                                     const QList<qint64>& sensorIds) {
    Json query = Json::object();
    query["sensor_ids[]"] = ids(sensorIds);
    query["move_ids[]"] = ids(moveIds);
    query["body_part_ids[]"] = ids(bodyPartIds);
    // An absent favourite filter is sent as null, keeping the key present; true or false pass
    // through.
    query["only_favorite"] = onlyFavorite ? Json(*onlyFavorite) : Json(nullptr);
    return query;
}

QCoro::Task<QList<Game>> GameRepositoryImpl::search(QList<qint64> bodyPartIds,
                                                    QList<qint64> moveIds,
                                                    std::optional<bool> onlyFavorite,
                                                    QList<qint64> sensorIds) {
    const ApiResponse response =
        co_await service_->search(searchQuery(bodyPartIds, moveIds, onlyFavorite, sensorIds));
    co_return ResponseReader::list(response, "Game", &Game::fromJson);
}

void GameRepositoryImpl::favorite(qint64 gameId, bool isFavorite) {
    Json body = Json::object();
    // The service's flag is the inverse: a favourite is sent as hidden false.
    body["hidden"] = !isFavorite;
    Async::startDetached(service_->favorite(gameId, std::move(body)));
}
