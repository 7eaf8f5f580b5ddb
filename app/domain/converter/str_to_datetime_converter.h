#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The JSON text form of a date-time.
class StrToDatetimeConverter {
public:
    // An ISO-8601 date or date-time ("2024-01-31", "2024-01-31 08:05:00", "2024-01-31T08:05Z",
    // "20240131T080500+0900", ...). With a zone the result is in UTC, without one in local time.
    // Throws TypeFailure for any other text.
    static std::optional<QDateTime> fromJson(const std::optional<QString>& text);
    // "yyyy-MM-dd HH:mm:ss" from the value's own calendar fields, without zone conversion.
    static std::optional<QString> toJson(const std::optional<QDateTime>& value);
};
