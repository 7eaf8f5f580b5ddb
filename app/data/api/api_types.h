#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

using Json = nlohmann::ordered_json;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One call to the platform service. `query` is a JSON object whose members, in order, become the
// query pairs (null members are left out, arrays give one pair per element); `body` is sent as
// JSON.
struct ApiRequest {
    QByteArray method;
    QString path;
    std::optional<Json> query;
    std::optional<Json> body;
    HeaderList headers;
};

// A decoded answer. The body is JSON when it parsed as JSON, otherwise the raw text (an empty body
// is empty text).
struct ApiResponse {
    int status = 0;
    HeaderList headers; // names in lower case
    std::optional<Json> json;
    QString text;

    std::optional<QByteArray> header(const QByteArray& lowerCaseName) const;
    // The JSON body; throws TypeFailure when the body was not JSON.
    const Json& body() const;
};
