#pragma once

#include "domain/converter/version.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <type_traits>

// Reads the members of one decoded JSON object for a record. Every shape problem (missing required
// key, another JSON type, a fraction where an integer belongs) throws TypeFailure naming the record
// and the key; nothing is defaulted except where a method says so. Optional members may be missing
// or null.
class JsonReader {
public:
    using Json = nlohmann::ordered_json;

    // `record` names the record in failure texts; must outlive the reader (a literal).
    JsonReader(const Json& json, const char* record);

    qint64 requiredInt(const char* key) const;
    std::optional<qint64> optionalInt(const char* key) const;
    QString requiredString(const char* key) const;
    std::optional<QString> optionalString(const char* key) const;
    bool requiredBool(const char* key) const;
    std::optional<bool> optionalBool(const char* key) const;
    // An integer standing for a flag: true when greater than 0.
    bool requiredIntAsBool(const char* key) const;
    const Json& requiredObject(const char* key) const;
    // Null when missing or null.
    const Json* optionalObject(const char* key) const;
    QList<qint64> requiredIntList(const char* key) const;
    // Missing or null gives an empty list.
    QList<qint64> optionalIntList(const char* key) const;
    QUrl requiredUrl(const char* key) const;
    Version requiredVersion(const char* key) const;
    std::optional<QDateTime> optionalDateTime(const char* key) const;

    // An array of objects, each read by `read`; missing or null gives an empty list.
    template <typename Read>
    auto optionalRecordList(const char* key, Read read) const
        -> QList<std::invoke_result_t<Read, const Json&>> {
        QList<std::invoke_result_t<Read, const Json&>> list;
        const Json* value = find(key);
        if (!value || value->is_null())
            return list;
        if (!value->is_array())
            failType(key, "an array", *value);
        list.reserve(static_cast<qsizetype>(value->size()));
        for (const Json& element : *value)
            list.append(read(element));
        return list;
    }

    [[noreturn]] void fail(const char* key, const QString& problem) const;

private:
    const Json* find(const char* key) const;
    const Json& require(const char* key) const;
    [[noreturn]] void failType(const char* key, const char* expected, const Json& value) const;
    qint64 toInt(const char* key, const Json& value) const;
    QList<qint64> toIntList(const char* key, const Json& value) const;

    const Json& json_;
    const char* record_;
};
