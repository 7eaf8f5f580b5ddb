/*
 * Platform-info repository over a shared PlatformInfoService; latest yields none when the service
 * answers 404 for the given version.
 */
#pragma once

#include "data/api/services/platform_info_service.h"
#include "domain/repository/platform_info_repository.h"

class PlatformInfoRepositoryImpl : public PlatformInfoRepository {
public:
    // On a new client from ApiClientCreator::create().
    PlatformInfoRepositoryImpl();
    explicit PlatformInfoRepositoryImpl(std::shared_ptr<PlatformInfoService> service);

    QCoro::Task<std::optional<PlatformInfo>> latest(Version version) override;

private:
    std::shared_ptr<PlatformInfoService> service_;
};
