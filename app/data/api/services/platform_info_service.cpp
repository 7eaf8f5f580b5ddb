/*
 * Asks the platform for the latest release, passing the caller's JSON object as the query.
 */
#include "data/api/services/platform_info_service.h"

#include "data/api/api_client.h"

PlatformInfoService::PlatformInfoService(std::shared_ptr<ApiClient> client)
    : client_(std::move(client)) {}

std::shared_ptr<PlatformInfoService>
PlatformInfoService::create(std::shared_ptr<ApiClient> client) {
    return std::shared_ptr<PlatformInfoService>(new PlatformInfoService(std::move(client)));
}

// A GET without a body; the query object's members become the query pairs.
QCoro::Task<ApiResponse> PlatformInfoService::latest(Json query) const {
    return client_->send(
        {"GET", QStringLiteral("/v1/platform-infos/latest"), std::move(query), std::nullopt, {}});
}
