/*
 * Queries the game catalogue and sets a game's favourite mark, both through the shared client.
 */
#include "data/api/services/game_service.h"

#include "data/api/api_client.h"

GameService::GameService(std::shared_ptr<ApiClient> client) : client_(std::move(client)) {}

std::shared_ptr<GameService> GameService::create(std::shared_ptr<ApiClient> client) {
    return std::shared_ptr<GameService>(new GameService(std::move(client)));
}

// The filter object goes out as the query, its members becoming query pairs in order; no body is
// sent.
QCoro::Task<ApiResponse> GameService::search(Json query) const {
    return client_->send(
        {"GET", QStringLiteral("/v1/games/search"), std::move(query), std::nullopt, {}});
}

// The id goes inside the path, so 7 gives /v1/users/me/games/7/favorite, and the body is sent as
// it is.
QCoro::Task<ApiResponse> GameService::favorite(qint64 gameId, Json body) const {
    return client_->send({"PUT",
                          u"/v1/users/me/games/" + QString::number(gameId) + u"/favorite",
                          std::nullopt,
                          std::move(body),
                          {}});
}
