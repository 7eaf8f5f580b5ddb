#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>

#include <memory>

class ApiClient;

// The body parts that games train (a filter criterion and the profile's injury site).
class BodyPartService {
public:
    static std::shared_ptr<BodyPartService> create(std::shared_ptr<ApiClient> client);

    // GET /v1/body-parts
    QCoro::Task<ApiResponse> list() const;

private:
    explicit BodyPartService(std::shared_ptr<ApiClient> client);

    std::shared_ptr<ApiClient> client_;
};
