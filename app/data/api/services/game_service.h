#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>

#include <memory>

class ApiClient;

// The game endpoints: the filtered catalogue and the favourite mark.
class GameService {
public:
    static std::shared_ptr<GameService> create(std::shared_ptr<ApiClient> client);

    // GET /v1/games/search with the filter as query.
    QCoro::Task<ApiResponse> search(Json query) const;
    // PUT /v1/users/me/games/<id>/favorite with {"hidden"}.
    QCoro::Task<ApiResponse> favorite(qint64 gameId, Json body) const;

private:
    explicit GameService(std::shared_ptr<ApiClient> client);

    std::shared_ptr<ApiClient> client_;
};
