/*
 * Implements a movement filter: JSON mapping for the catalogue, readable text, field-wise
 * equality, and the GameCriteria hooks that pick the Japanese or English name and collect the icon
 * URLs that the timestamp-based icon chooser alternates between.
 */
#include "domain/model/move.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

// The strings and optional icons are taken by value and moved into the members.
Move::Move(qint64 id, QString name, QString nameJa, std::optional<QString> iconUrlA,
           std::optional<QString> iconUrlB)
    : id_(id), name_(std::move(name)), nameJa_(std::move(nameJa)), iconUrlA_(std::move(iconUrlA)),
      iconUrlB_(std::move(iconUrlB)) {}

// Both names are required; either icon may be absent and then stays std::nullopt.
Move Move::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "Move");
    return Move(reader.requiredInt("id"), reader.requiredString("name"),
                reader.requiredString("name_ja"), reader.optionalString("icon_url_a"),
                reader.optionalString("icon_url_b"));
}

nlohmann::ordered_json Move::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id_;
    json["name"] = JsonWriter::text(name_);
    json["name_ja"] = JsonWriter::text(nameJa_);
    json["icon_url_a"] = JsonWriter::text(iconUrlA_);
    json["icon_url_b"] = JsonWriter::text(iconUrlB_);
    return json;
}

QString Move::toString() const {
    return RecordText("Move")
        .field("id", id_)
        .field("name", name_)
        .field("nameJa", nameJa_)
        .field("iconUrlA", iconUrlA_)
        .field("iconUrlB", iconUrlB_)
        .toString();
}

// Every field takes part, so two moves with the same id but different names or icons are unequal.
bool Move::operator==(const Move& other) const {
    return id_ == other.id_ && name_ == other.name_ && nameJa_ == other.nameJa_ &&
           iconUrlA_ == other.iconUrlA_ && iconUrlB_ == other.iconUrlB_;
}

QString Move::getName(const QLocale& locale) const {
    // Example: a locale named "ja" gets nameJa_; "en" or any other locale gets name_.
    return isPlainJapanese(locale) ? nameJa_ : name_;
}

// Icon A comes before icon B; with only B present the list holds B alone, at index 0.
QStringList Move::iconUrls() const {
    QStringList urls;
    if (iconUrlA_)
        urls.append(*iconUrlA_);
    if (iconUrlB_)
        urls.append(*iconUrlB_);
    return urls;
}
