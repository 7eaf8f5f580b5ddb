/*
 * Parses and prints the environment the launcher runs in, and builds the key prefix under which
 * each environment's settings are stored. from walks the values in declared order, compares their
 * text values, and throws EnvironmentException, whose message tells an unset key apart from an
 * unknown value.
 */
#include "domain/constant/environment.h"

#include <array>

namespace {
constexpr std::array kDeclaredOrder{Environment::Local, Environment::Staging,
                                    Environment::Production};

std::string describe(const std::optional<QString>& text) {
    const QString expected =
        QStringLiteral("expected one of \"local\", \"staging\", \"production\"");
    QString message = u"APP_ENVIRONMENT is not set; " + expected;
    // Any present text, even an empty one, means the key was set to an unknown value; only nullopt
    // produces the not-set message.
    if (text)
        message = u"Unknown APP_ENVIRONMENT \"" + *text + u"\"; " + expected;
    return message.toStdString();
}
} // namespace

EnvironmentException::EnvironmentException(std::optional<QString> text)
    : std::runtime_error(describe(text)), text_(std::move(text)) {}

Environment EnvironmentExtension::from(const QString& text) {
    for (const Environment environment : kDeclaredOrder) {
        if (textValue(environment) == text)
            return environment;
    }
    throw EnvironmentException(text);
}

QString EnvironmentExtension::textValue(Environment environment) {
    switch (environment) {
    case Environment::Local:
        return QStringLiteral("local");
    case Environment::Staging:
        return QStringLiteral("staging");
    case Environment::Production:
        return QStringLiteral("production");
    }
    return {};
}

QString EnvironmentExtension::storagePrefix(Environment environment) {
    return textValue(environment) + u"::";
}
