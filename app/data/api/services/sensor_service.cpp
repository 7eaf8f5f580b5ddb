/*
 * Fetches the list of input devices with a plain GET through the shared client.
 */
#include "data/api/services/sensor_service.h"

#include "data/api/api_client.h"

SensorService::SensorService(std::shared_ptr<ApiClient> client) : client_(std::move(client)) {}

// The constructor is private, so create() is the one way to get a shared instance.
std::shared_ptr<SensorService> SensorService::create(std::shared_ptr<ApiClient> client) {
    return std::shared_ptr<SensorService>(new SensorService(std::move(client)));
}

QCoro::Task<ApiResponse> SensorService::list() const {
    return client_->send({"GET", QStringLiteral("/v1/sensors"), std::nullopt, std::nullopt, {}});
}
