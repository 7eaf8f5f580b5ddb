/*
 * Reads APP_ENVIRONMENT from the loaded .env on every call and turns it into an Environment,
 * throwing EnvironmentException when the key is absent.
 */
#include "data/app_phase.h"

#include "support/dot_env.h"

AppPhase& AppPhase::instance() {
    static AppPhase phase;
    return phase;
}

std::optional<QString> AppPhase::environmentText() const {
    return dotenv().get(QStringLiteral("APP_ENVIRONMENT"));
}

Environment AppPhase::environment() const {
    const std::optional<QString> text = environmentText();
    if (!text)
        throw EnvironmentException(std::nullopt);
    return EnvironmentExtension::from(*text);
}
