/*
 * Checks that a login token can be sent as a header value, reads it from JSON only when it passes,
 * and keeps it out of the text form.
 */
#include "domain/model/auth.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/exception/type_failure.h"

#include <algorithm>

bool Auth::isValidToken(const QString& token) {
    // The cheap length test runs first, so a 4096-character token can pass and a 4097-character
    // one fails; then any character outside 0x21 to 0x7e, such as a space, tab or line break,
    // fails.
    if (token.size() > kMaxTokenLength)
        return false;
    return std::all_of(token.cbegin(), token.cend(),
                       [](QChar c) { return c.unicode() >= 0x21 && c.unicode() <= 0x7e; });
}

std::shared_ptr<const Auth> Auth::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "Auth");
    QString token = reader.requiredString("token");
    if (!isValidToken(token))
        throw TypeFailure(QStringLiteral("Auth: \"token\" must be at most %1 visible ASCII "
                                         "characters")
                              .arg(kMaxTokenLength));
    return std::make_shared<const Auth>(Auth{std::move(token)});
}

nlohmann::ordered_json Auth::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["token"] = JsonWriter::text(token);
    return json;
}

QString Auth::toString() const {
    return QStringLiteral("Auth(token: <hidden>)");
}
