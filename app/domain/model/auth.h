#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>

// A login token. Compared by identity: hold it as AuthPtr and compare pointers.
struct Auth {
    QString token;

    static std::shared_ptr<const Auth> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    // Never shows the token: text forms end up in logs.
    QString toString() const;
};

using AuthPtr = std::shared_ptr<const Auth>;
