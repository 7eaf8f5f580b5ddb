#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class ApiClient;

// The platform's error log. Its path segment is configuration ("APP_LOG_PATH_SEGMENT" of the
// ".env" asset), so it can change without a new build.
class LoggingService {
public:
    // Throws NotInitializedError before the ".env" asset is loaded and ApiConfigurationError
    // "APP_LOG_PATH_SEGMENT required." without the key.
    static std::shared_ptr<LoggingService> create(std::shared_ptr<ApiClient> client);

    // POST /v1/<segment> with {"level", "message"}.
    QCoro::Task<ApiResponse> log(Json body) const;

    const QString& path() const { return path_; }

private:
    LoggingService(std::shared_ptr<ApiClient> client, QString path);

    std::shared_ptr<ApiClient> client_;
    QString path_;
};
