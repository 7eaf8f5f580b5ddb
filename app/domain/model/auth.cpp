#include "domain/model/auth.h"

#include "domain/exception/type_failure.h"

std::shared_ptr<const Auth> Auth::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object())
        throw TypeFailure(QStringLiteral("Auth: expected a JSON object"));
    const auto it = json.find("token");
    if (it == json.end() || !it->is_string())
        throw TypeFailure(QStringLiteral("Auth: \"token\" must be a string"));
    return std::make_shared<const Auth>(Auth{QString::fromStdString(it->get<std::string>())});
}

nlohmann::ordered_json Auth::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["token"] = token.toStdString();
    return json;
}
