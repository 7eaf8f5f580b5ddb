#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>

#include <memory>

class ApiClient;

// The platform's notices and their read marks.
class InformationService {
public:
    static std::shared_ptr<InformationService> create(std::shared_ptr<ApiClient> client);

    // GET /v1/informations
    QCoro::Task<ApiResponse> list() const;
    // PUT /v1/informations/<id>/read
    QCoro::Task<ApiResponse> read(qint64 informationId) const;

private:
    explicit InformationService(std::shared_ptr<ApiClient> client);

    std::shared_ptr<ApiClient> client_;
};
