#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>

// A login token. Compared by identity: hold it as AuthPtr and compare pointers.
struct Auth {
    QString token;

    // Ample for any bearer token; a longer one would ride along with every request.
    static constexpr qsizetype kMaxTokenLength = 4096;
    // Whether `token` can stand in a request header as it is: visible ASCII only (a line break
    // would start a header of the sender's choosing), at most kMaxTokenLength characters.
    static bool isValidToken(const QString& token);

    // Throws TypeFailure for a token that is not valid, so none is ever stored or sent.
    static std::shared_ptr<const Auth> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    // Never shows the token: text forms end up in logs.
    QString toString() const;
};

using AuthPtr = std::shared_ptr<const Auth>;
