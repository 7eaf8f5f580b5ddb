/*
 * Saves a facility's profile by sending the given JSON body in a PUT to that facility's path.
 */
#include "data/api/services/facility_service.h"

#include "data/api/api_client.h"

FacilityService::FacilityService(std::shared_ptr<ApiClient> client) : client_(std::move(client)) {}

std::shared_ptr<FacilityService> FacilityService::create(std::shared_ptr<ApiClient> client) {
    return std::shared_ptr<FacilityService>(new FacilityService(std::move(client)));
}

// The numeric id becomes the last path segment, so 42 gives /v1/facilities/42; the body is sent
// unchanged.
QCoro::Task<ApiResponse> FacilityService::updateProfile(qint64 facilityId, Json body) const {
    return client_->send({"PUT",
                          u"/v1/facilities/" + QString::number(facilityId),
                          std::nullopt,
                          std::move(body),
                          {}});
}
