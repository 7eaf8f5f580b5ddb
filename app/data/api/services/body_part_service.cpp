/*
 * Fetches the list of body parts with a plain GET through the shared client, without query, body
 * or extra headers.
 */
#include "data/api/services/body_part_service.h"

#include "data/api/api_client.h"

BodyPartService::BodyPartService(std::shared_ptr<ApiClient> client) : client_(std::move(client)) {}

// The service is built only through create(), which hands it out as a shared pointer.
std::shared_ptr<BodyPartService> BodyPartService::create(std::shared_ptr<ApiClient> client) {
    return std::shared_ptr<BodyPartService>(new BodyPartService(std::move(client)));
}

QCoro::Task<ApiResponse> BodyPartService::list() const {
    return client_->send({"GET", QStringLiteral("/v1/body-parts"), std::nullopt, std::nullopt, {}});
}
