#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>

#include <memory>

class ApiClient;

// The launcher's own releases.
class PlatformInfoService {
public:
    static std::shared_ptr<PlatformInfoService> create(std::shared_ptr<ApiClient> client);

    // GET /v1/platform-infos/latest with {"version"}: the release offered to that version, or 404.
    QCoro::Task<ApiResponse> latest(Json query) const;

private:
    explicit PlatformInfoService(std::shared_ptr<ApiClient> client);

    std::shared_ptr<ApiClient> client_;
};
