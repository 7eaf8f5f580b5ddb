/*
 * Builds a shared API client on the configured base URL, and fails before creating any client when
 * the key is absent.
 */
#include "data/api/api_client_creator.h"

#include "data/api/api_client.h"
#include "support/dot_env.h"

std::shared_ptr<ApiClient> ApiClientCreator::create() {
    const auto baseUrl = dotenv().get(QStringLiteral("API_BASE_URL"));
    if (!baseUrl)
        throw ApiConfigurationError("API_BASE_URL required.");
    return std::make_shared<ApiClient>(QUrl(*baseUrl));
}
