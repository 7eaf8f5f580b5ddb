#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>

#include <memory>

class ApiClient;

// The input devices that games use (a filter criterion).
class SensorService {
public:
    static std::shared_ptr<SensorService> create(std::shared_ptr<ApiClient> client);

    // GET /v1/sensors
    QCoro::Task<ApiResponse> list() const;

private:
    explicit SensorService(std::shared_ptr<ApiClient> client);

    std::shared_ptr<ApiClient> client_;
};
