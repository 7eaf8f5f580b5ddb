/*
 * Fetches the list of movements with a plain GET through the shared client.
 */
#include "data/api/services/move_service.h"

#include "data/api/api_client.h"

MoveService::MoveService(std::shared_ptr<ApiClient> client) : client_(std::move(client)) {}

// The service is built only through create(), which hands it out as a shared pointer.
std::shared_ptr<MoveService> MoveService::create(std::shared_ptr<ApiClient> client) {
    return std::shared_ptr<MoveService>(new MoveService(std::move(client)));
}

QCoro::Task<ApiResponse> MoveService::list() const {
    return client_->send({"GET", QStringLiteral("/v1/moves"), std::nullopt, std::nullopt, {}});
}
