/*
 * Posts usage history entries through the shared client, with each log type added to the path.
 */
#include "data/api/services/app_log_service.h"

#include "data/api/api_client.h"

AppLogService::AppLogService(std::shared_ptr<ApiClient> client) : client_(std::move(client)) {}

std::shared_ptr<AppLogService> AppLogService::create(std::shared_ptr<ApiClient> client) {
    return std::shared_ptr<AppLogService>(new AppLogService(std::move(client)));
}

QCoro::Task<ApiResponse> AppLogService::save(QString logType, Json body) const {
    // logType is joined to the path as given, so "launch" gives /v1/app-logs/launch; the call
    // sends no query and no extra headers.
    return client_->send({"POST", u"/v1/app-logs/" + logType, std::nullopt, std::move(body), {}});
}
