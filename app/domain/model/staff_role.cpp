/*
 * Maps a game's credits to and from JSON and to readable text. Each of the five names is read with
 * the reader's optional-string getter and written back under the same key it was read from.
 */
#include "domain/model/staff_role.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

StaffRole StaffRole::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "StaffRole");
    return StaffRole{
        .credit = reader.optionalString("credit"),
        .graphic = reader.optionalString("graphic"),
        .program = reader.optionalString("program"),
        .planning = reader.optionalString("planning"),
        .sound = reader.optionalString("sound"),
    };
}

nlohmann::ordered_json StaffRole::toJson() const {
    // ordered_json keeps insertion order, so the output keys follow these assignments: credit,
    // graphic, program, planning, sound.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["credit"] = JsonWriter::text(credit);
    json["graphic"] = JsonWriter::text(graphic);
    json["program"] = JsonWriter::text(program);
    json["planning"] = JsonWriter::text(planning);
    json["sound"] = JsonWriter::text(sound);
    return json;
}

QString StaffRole::toString() const {
    return RecordText("StaffRole")
        .field("credit", credit)
        .field("graphic", graphic)
        .field("program", program)
        .field("planning", planning)
        .field("sound", sound)
        .toString();
}
