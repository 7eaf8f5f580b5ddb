#pragma once

#include "domain/constant/environment.h"

#include <QString>

#include <optional>

// The environment the process runs in, taken from the ".env" asset's "APP_ENVIRONMENT".
class AppPhase {
public:
    static AppPhase& instance();

    // The configured text, none when the key is missing. Throws NotInitializedError before the
    // ".env" asset is loaded.
    std::optional<QString> environmentText() const;
    // Resolved anew on every call, so a reloaded configuration takes effect at once. Throws
    // NotInitializedError before the asset is loaded and EnvironmentException for a missing or
    // unknown value; there is no default.
    Environment environment() const;

private:
    AppPhase() = default;
};
