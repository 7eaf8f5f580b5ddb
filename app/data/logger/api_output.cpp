/*
 * Sends each event to the logging service as a JSON body of level name and framed text, starting
 * the request without awaiting it.
 */
#include "data/logger/api_output.h"

#include "data/api/api_client_creator.h"
#include "data/api/services/logging_service.h"

namespace {
QCoro::Task<void> forward(std::shared_ptr<LoggingService> service, Json body) {
    try {
        co_await service->log(std::move(body));
    } catch (...) {
        // A log entry must never turn into another failure.
    }
}

const char* levelName(Logger::Level level) {
    switch (level) {
    case Logger::Level::Debug:
        return "debug";
    case Logger::Level::Info:
        return "info";
    case Logger::Level::Error:
        return "error";
    }
    // A level outside the three enumerators is reported as error.
    return "error";
}
} // namespace

void ApiOutput::operator()(Logger::Level level, const QString& text) {
    if (!service_) {
        try {
            service_ = LoggingService::create(ApiClientCreator::create());
        } catch (...) {
            // This event is lost; only a later event gets a new attempt at a client.
            return;
        }
    }
    // An Info event gives {"level":"info","message":<framed text>}.
    Json body = Json::object();
    body["level"] = levelName(level);
    body["message"] = text.toStdString();
    forward(service_, std::move(body));
}
