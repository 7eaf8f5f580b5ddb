#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

class ApiClient;

// The configuration lacks what a client needs.
class ApiConfigurationError : public std::runtime_error {
public:
    explicit ApiConfigurationError(const char* what) : std::runtime_error(what) {}
};

namespace ApiClientCreator {
// A new client on "API_BASE_URL" of the loaded configuration. Throws NotInitializedError before
// the configuration is loaded and ApiConfigurationError "API_BASE_URL required." without the key.
std::shared_ptr<ApiClient> create();
} // namespace ApiClientCreator
