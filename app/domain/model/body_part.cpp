/*
 * Reads and writes one trained body part as JSON and prints it for logs, and gives the criteria
 * interface a locale-chosen name and an icon list.
 */
#include "domain/model/body_part.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

BodyPart::BodyPart(qint64 id, QString name, QString nameJa, std::optional<QString> iconUrl)
    : id_(id), name_(std::move(name)), nameJa_(std::move(nameJa)), iconUrl_(std::move(iconUrl)) {}

BodyPartPtr BodyPart::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "BodyPart");
    // name_ja is required, while icon_url may be absent; an absent icon stays nullopt rather than
    // becoming an empty text.
    return std::make_shared<const BodyPart>(reader.requiredInt("id"), reader.requiredString("name"),
                                            reader.requiredString("name_ja"),
                                            reader.optionalString("icon_url"));
}

nlohmann::ordered_json BodyPart::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id_;
    json["name"] = JsonWriter::text(name_);
    json["name_ja"] = JsonWriter::text(nameJa_);
    json["icon_url"] = JsonWriter::text(iconUrl_);
    return json;
}

QString BodyPart::toString() const {
    return RecordText("BodyPart")
        .field("id", id_)
        .field("name", name_)
        .field("nameJa", nameJa_)
        .field("iconUrl", iconUrl_)
        .toString();
}

QString BodyPart::getName(const QLocale& locale) const {
    // Only a locale that the plain-Japanese test accepts gets nameJa; any other locale gets the
    // English name.
    return isPlainJapanese(locale) ? nameJa_ : name_;
}

QStringList BodyPart::iconUrls() const {
    // Holds at most one URL: a present icon gives a one-element list and an absent one gives an
    // empty list, so callers can loop without checking.
    return iconUrl_ ? QStringList{*iconUrl_} : QStringList{};
}
