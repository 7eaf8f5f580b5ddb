#include "domain/model/auth.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"

std::shared_ptr<const Auth> Auth::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "Auth");
    return std::make_shared<const Auth>(Auth{reader.requiredString("token")});
}

nlohmann::ordered_json Auth::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["token"] = JsonWriter::text(token);
    return json;
}

QString Auth::toString() const {
    return QStringLiteral("Auth(token: <hidden>)");
}
