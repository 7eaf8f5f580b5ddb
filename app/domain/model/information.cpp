/*
 * Maps a platform notice to and from the service's JSON and to readable text. The importance flag
 * travels as an integer and is converted on both sides through the reader's and writer's flag
 * helpers, while the read flag stays a plain JSON boolean.
 */
#include "domain/model/information.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

Information Information::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "Information");
    return Information{
        .id = reader.requiredInt("id"),
        .title = reader.requiredString("title"),
        .text = reader.requiredString("text"),
        .isImportant = reader.requiredIntAsBool("is_important"),
        .isRead = reader.requiredBool("is_read"),
    };
}

nlohmann::ordered_json Information::toJson() const {
    // ordered_json keeps insertion order, so the keys come out as id, title, text, is_important,
    // is_read.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["title"] = JsonWriter::text(title);
    json["text"] = JsonWriter::text(text);
    json["is_important"] = JsonWriter::flag(isImportant);
    json["is_read"] = isRead;
    return json;
}

QString Information::toString() const {
    return RecordText("Information")
        .field("id", id)
        .field("title", title)
        .field("text", text)
        .field("isImportant", isImportant)
        .field("isRead", isRead)
        .toString();
}
