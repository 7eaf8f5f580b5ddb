#pragma once

#include "domain/converter/version.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

// Builds the JSON values of record members; an absent value is written as null.
namespace JsonWriter {
using Json = nlohmann::ordered_json;

Json text(const QString& value);
Json text(const std::optional<QString>& value);
Json integer(const std::optional<qint64>& value);
Json boolean(const std::optional<bool>& value);
// A flag carried as an integer: 1 or 0.
Json flag(bool value);
Json integers(const QList<qint64>& values);
// The fully encoded text of the URL.
Json url(const QUrl& value);
Json version(const Version& value);
Json dateTime(const std::optional<QDateTime>& value);

template <typename Record> Json object(const std::optional<Record>& value) {
    return value ? value->toJson() : Json(nullptr);
}

template <typename Record> Json object(const std::shared_ptr<const Record>& value) {
    return value ? value->toJson() : Json(nullptr);
}

template <typename Item> Json objects(const QList<Item>& values) {
    Json array = Json::array();
    for (const Item& value : values) {
        if constexpr (requires { value->toJson(); })
            array.push_back(object(value));
        else
            array.push_back(value.toJson());
    }
    return array;
}
} // namespace JsonWriter
