/*
 * Posts error log entries to a path that is built once, at creation, from configuration.
 */
#include "data/api/services/logging_service.h"

#include "data/api/api_client.h"
#include "data/api/api_client_creator.h"
#include "support/dot_env.h"

LoggingService::LoggingService(std::shared_ptr<ApiClient> client, QString path)
    : client_(std::move(client)), path_(std::move(path)) {}

std::shared_ptr<LoggingService> LoggingService::create(std::shared_ptr<ApiClient> client) {
    const auto segment = dotenv().get(QStringLiteral("APP_LOG_PATH_SEGMENT"));
    // A blank value would post to "/v1/" itself.
    if (!segment || segment->trimmed().isEmpty())
        throw ApiConfigurationError("APP_LOG_PATH_SEGMENT required.");
    // The segment is trimmed before it is joined, so " errors " gives /v1/errors; path() returns
    // this fixed path.
    return std::shared_ptr<LoggingService>(
        new LoggingService(std::move(client), u"/v1/" + segment->trimmed()));
}

// Every entry goes to the same path, fixed at creation, with the body sent as it is.
QCoro::Task<ApiResponse> LoggingService::log(Json body) const {
    return client_->send({"POST", path_, std::nullopt, std::move(body), {}});
}
