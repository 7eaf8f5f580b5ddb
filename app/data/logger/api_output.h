#pragma once

#include "data/logger/logger.h"

#include <memory>

class LoggingService;

// The output of the forwarding logger: hands every event that passed the filter to the
// platform's log endpoint. The endpoint's client is made on the first event, and again on the
// next one when it could not be made; a failing request is dropped.
class ApiOutput {
public:
    void operator()(Logger::Level level, const QString& text);

private:
    std::shared_ptr<LoggingService> service_;
};
