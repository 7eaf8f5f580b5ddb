/*
 * Implements an input-device filter: JSON mapping, readable text, field-wise equality, and the
 * GameCriteria hooks that return the single name for any locale and at most one icon URL.
 */
#include "domain/model/sensor.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

// The name and optional icon are taken by value and moved into the members.
Sensor::Sensor(qint64 id, QString name, std::optional<QString> iconUrl)
    : id_(id), name_(std::move(name)), iconUrl_(std::move(iconUrl)) {}

Sensor Sensor::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "Sensor");
    return Sensor(reader.requiredInt("id"), reader.requiredString("name"),
                  reader.optionalString("icon_url"));
}

nlohmann::ordered_json Sensor::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id_;
    json["name"] = JsonWriter::text(name_);
    json["icon_url"] = JsonWriter::text(iconUrl_);
    return json;
}

QString Sensor::toString() const {
    return RecordText("Sensor")
        .field("id", id_)
        .field("name", name_)
        .field("iconUrl", iconUrl_)
        .toString();
}

bool Sensor::operator==(const Sensor& other) const {
    return id_ == other.id_ && name_ == other.name_ && iconUrl_ == other.iconUrl_;
}

QString Sensor::getName(const QLocale&) const {
    // The locale is ignored, so Japanese and English screens show the same name.
    return name_;
}

QStringList Sensor::iconUrls() const {
    // Zero or one URL, so the timestamp-based icon chooser returns either nothing or this icon.
    return iconUrl_ ? QStringList{*iconUrl_} : QStringList{};
}
