#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class ApiClient;

// The platform's usage history, one log type per path.
class AppLogService {
public:
    static std::shared_ptr<AppLogService> create(std::shared_ptr<ApiClient> client);

    // POST /v1/app-logs/<logType>.
    QCoro::Task<ApiResponse> save(QString logType, Json body) const;

private:
    explicit AppLogService(std::shared_ptr<ApiClient> client);

    std::shared_ptr<ApiClient> client_;
};
