#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// The set-ups the launcher runs in, in declared order. Each one keeps its own settings.
enum class Environment { Local, Staging, Production };

// "APP_ENVIRONMENT" is missing or names no environment.
class EnvironmentException : public std::runtime_error {
public:
    // `text` is the configured value; none when the key is missing.
    explicit EnvironmentException(std::optional<QString> text);

    const std::optional<QString>& text() const { return text_; }

private:
    std::optional<QString> text_;
};

namespace EnvironmentExtension {
// The first environment whose text value equals `text` exactly (case-sensitive); throws
// EnvironmentException otherwise.
Environment from(const QString& text);
// "local" / "staging" / "production"
QString textValue(Environment environment);
// The text value followed by "::"; every settings key is stored behind it.
QString storagePrefix(Environment environment);
} // namespace EnvironmentExtension
