/*
 * Builds nlohmann JSON values from record members as the counterpart of JsonReader: empty
 * optionals become null, flags become 1 or 0, and versions and date-times go through their text
 * converters.
 */
#include "domain/converter/json_writer.h"

#include "domain/converter/str_to_datetime_converter.h"
#include "domain/converter/str_to_version_converter.h"

namespace JsonWriter {

Json text(const QString& value) {
    return value.toStdString();
}

Json text(const std::optional<QString>& value) {
    return value ? text(*value) : Json(nullptr);
}

Json integer(const std::optional<qint64>& value) {
    // The value is cast to std::int64_t so that it is stored as a signed JSON integer.
    return value ? Json(static_cast<std::int64_t>(*value)) : Json(nullptr);
}

Json boolean(const std::optional<bool>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json flag(bool value) {
    return value ? 1 : 0;
}

Json integers(const QList<qint64>& values) {
    Json array = Json::array();
    for (const qint64 value : values)
        array.push_back(static_cast<std::int64_t>(value));
    return array;
}

Json url(const QUrl& value) {
    // The text is fully encoded, so spaces and other reserved characters appear percent-encoded.
    return text(value.toString(QUrl::FullyEncoded));
}

Json version(const Version& value) {
    return text(StrToVersionConverter::toJson(value));
}

Json dateTime(const std::optional<QDateTime>& value) {
    // An invalid date-time also becomes null, because the converter returns none for it and text
    // writes none as null.
    return text(StrToDatetimeConverter::toJson(value));
}

} // namespace JsonWriter
