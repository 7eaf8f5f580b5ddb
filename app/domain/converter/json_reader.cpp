/*
 * Typed access, failing on any mismatch, to the members of one JSON object. Each public getter
 * goes through find, where an absent key gives null, or require, where an absent key throws; it
 * then checks the JSON type and converts the value. Every problem ends in fail, which throws
 * TypeFailure with text like `Record: "key" must be a string, got number`. Version and date-time
 * members reuse their converters and rethrow their failures through fail, so the message names the
 * key.
 */
#include "domain/converter/json_reader.h"

#include "domain/converter/str_to_datetime_converter.h"
#include "domain/converter/str_to_version_converter.h"
#include "domain/exception/type_failure.h"

#include <limits>

namespace {
QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

// nlohmann holds strings as UTF-8 std::string, which fromStdString decodes. The caller must have
// checked is_string first, because get_ref throws on any other type.
QString fromUtf8(const nlohmann::ordered_json& value) {
    return QString::fromStdString(value.get_ref<const std::string&>());
}
} // namespace

// The reader keeps only references to the JSON and the record name, so both must outlive it. A
// non-object is refused here so that every later find runs on an object.
JsonReader::JsonReader(const Json& json, const char* record) : json_(json), record_(record) {
    if (!json_.is_object()) {
        throw TypeFailure(latin1(record_) + u": expected a JSON object, got " +
                          latin1(json_.type_name()));
    }
}

const JsonReader::Json* JsonReader::find(const char* key) const {
    const auto it = json_.find(key);
    // The returned pointer points into the JSON and stays valid only while that JSON lives
    // unmodified.
    return it == json_.end() ? nullptr : &*it;
}

const JsonReader::Json& JsonReader::require(const char* key) const {
    const Json* value = find(key);
    if (!value)
        fail(key, QStringLiteral("is missing"));
    return *value;
}

void JsonReader::fail(const char* key, const QString& problem) const {
    throw TypeFailure(latin1(record_) + u": \"" + latin1(key) + u"\" " + problem);
}

void JsonReader::failType(const char* key, const char* expected, const Json& value) const {
    fail(key, u"must be " + latin1(expected) + u", got " + latin1(value.type_name()));
}

qint64 JsonReader::toInt(const char* key, const Json& value) const {
    // Unsigned numbers are checked first because nlohmann stores non-negative integers as
    // unsigned. A value above the qint64 maximum, such as 9223372036854775808, would wrap when
    // cast.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            fail(key, QStringLiteral("is out of range"));
        return static_cast<qint64>(number);
    }
    // Reached for negative integers, which nlohmann stores as signed.
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // Floats are refused even when they are whole, so 3.0 fails with the fraction message.
    if (value.is_number_float())
        fail(key, QStringLiteral("must be an integer, got a fraction"));
    // Strings, booleans, null, arrays and objects end here; failType never returns, so no return
    // value follows.
    failType(key, "an integer", value);
}

QList<qint64> JsonReader::toIntList(const char* key, const Json& value) const {
    if (!value.is_array())
        failType(key, "an array", value);
    QList<qint64> list;
    list.reserve(static_cast<qsizetype>(value.size()));
    // Any element that is not an integer fails the whole list, and the failure is reported under
    // the list's key.
    for (const Json& element : value)
        list.append(toInt(key, element));
    return list;
}

qint64 JsonReader::requiredInt(const char* key) const {
    return toInt(key, require(key));
}

std::optional<qint64> JsonReader::optionalInt(const char* key) const {
    const Json* value = find(key);
    // Missing and null both give none, but a member of any other non-integer type is still an
    // error rather than none.
    if (!value || value->is_null())
        return std::nullopt;
    return toInt(key, *value);
}

QString JsonReader::requiredString(const char* key) const {
    const Json& value = require(key);
    if (!value.is_string())
        failType(key, "a string", value);
    return fromUtf8(value);
}

std::optional<QString> JsonReader::optionalString(const char* key) const {
    const Json* value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        failType(key, "a string", *value);
    return fromUtf8(*value);
}

bool JsonReader::requiredBool(const char* key) const {
    const Json& value = require(key);
    if (!value.is_boolean())
        failType(key, "a boolean", value);
    return value.get<bool>();
}

std::optional<bool> JsonReader::optionalBool(const char* key) const {
    const Json* value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_boolean())
        failType(key, "a boolean", *value);
    return value->get<bool>();
}

bool JsonReader::requiredIntAsBool(const char* key) const {
    // The member is read as an integer first, so JSON true and false are rejected; 0 and negatives
    // give false, while 1 or 2 give true.
    return requiredInt(key) > 0;
}

const JsonReader::Json& JsonReader::requiredObject(const char* key) const {
    const Json& value = require(key);
    if (!value.is_object())
        failType(key, "an object", value);
    return value;
}

const JsonReader::Json* JsonReader::optionalObject(const char* key) const {
    const Json* value = find(key);
    if (!value || value->is_null())
        return nullptr;
    if (!value->is_object())
        failType(key, "an object", *value);
    return value;
}

QList<qint64> JsonReader::requiredIntList(const char* key) const {
    return toIntList(key, require(key));
}

QList<qint64> JsonReader::optionalIntList(const char* key) const {
    const Json* value = find(key);
    if (!value || value->is_null())
        return {};
    return toIntList(key, *value);
}

QUrl JsonReader::requiredUrl(const char* key) const {
    const QString text = requiredString(key);
    const QUrl url(text);
    // The string is parsed in QUrl's default tolerant mode; only text that QUrl reports as invalid
    // fails, with QUrl's reason appended.
    if (!url.isValid())
        fail(key, u"is not a URL: " + url.errorString());
    return url;
}

Version JsonReader::requiredVersion(const char* key) const {
    const QString text = requiredString(key);
    // The converter's message is kept, but it is rethrown through fail so that it gains the record
    // and key.
    try {
        return StrToVersionConverter::fromJson(text);
    } catch (const TypeFailure& failure) {
        fail(key, u"is invalid: " + QString::fromStdString(failure.what()));
    }
}

std::optional<QDateTime> JsonReader::optionalDateTime(const char* key) const {
    // A missing or null member gives none without any parsing, while a present non-string already
    // fails in optionalString before the converter runs.
    const std::optional<QString> text = optionalString(key);
    try {
        return StrToDatetimeConverter::fromJson(text);
    } catch (const TypeFailure& failure) {
        fail(key, u"is invalid: " + QString::fromStdString(failure.what()));
    }
}
