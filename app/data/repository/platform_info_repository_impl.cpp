/*
 * Asks PlatformInfoService for the latest release given the running version, sent as its string
 * form in the query; a NotFoundException means no newer release and yields none.
 */
#include "data/repository/platform_info_repository_impl.h"

#include "data/api/api_client_creator.h"
#include "domain/exception/tovalin_exception.h"

PlatformInfoRepositoryImpl::PlatformInfoRepositoryImpl()
    : PlatformInfoRepositoryImpl(PlatformInfoService::create(ApiClientCreator::create())) {}

PlatformInfoRepositoryImpl::PlatformInfoRepositoryImpl(std::shared_ptr<PlatformInfoService> service)
    : service_(std::move(service)) {}

QCoro::Task<std::optional<PlatformInfo>> PlatformInfoRepositoryImpl::latest(Version version) {
    Json query = Json::object();
    query["version"] = version.toString().toStdString();
    // Left empty when the 404 is caught, so the check below returns none; other exceptions
    // propagate.
    std::optional<ApiResponse> response;
    try {
        response = co_await service_->latest(std::move(query));
    } catch (const NotFoundException&) {
        // 404 is the service's way of saying there is no newer release.
    }
    if (!response)
        co_return std::nullopt;
    co_return PlatformInfo::fromJson(response->body());
}
