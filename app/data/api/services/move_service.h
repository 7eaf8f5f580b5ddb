#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>

#include <memory>

class ApiClient;

// The movements that games train (a filter criterion).
class MoveService {
public:
    static std::shared_ptr<MoveService> create(std::shared_ptr<ApiClient> client);

    // GET /v1/moves
    QCoro::Task<ApiResponse> list() const;

private:
    explicit MoveService(std::shared_ptr<ApiClient> client);

    std::shared_ptr<ApiClient> client_;
};
