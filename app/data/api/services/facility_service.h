#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>

#include <memory>

class ApiClient;

// The facility endpoint: saving the facility's profile.
class FacilityService {
public:
    static std::shared_ptr<FacilityService> create(std::shared_ptr<ApiClient> client);

    // PUT /v1/facilities/<id> with the facility profile body.
    QCoro::Task<ApiResponse> updateProfile(qint64 facilityId, Json body) const;

private:
    explicit FacilityService(std::shared_ptr<ApiClient> client);

    std::shared_ptr<ApiClient> client_;
};
