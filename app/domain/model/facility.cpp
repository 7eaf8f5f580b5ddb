/*
 * Converts the facility of a staff account to and from JSON and prints every field for logs.
 */
#include "domain/model/facility.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

Facility Facility::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "Facility");
    // Only id, name and organization are required; a missing therapist count or capacity reads as
    // 0 and then cannot be told from a real zero.
    return Facility{
        .id = reader.requiredInt("id"),
        .name = reader.requiredString("name"),
        .organization = reader.requiredString("organization"),
        .serviceFormats = reader.optionalIntList("service_formats"),
        .numOfTherapist = reader.optionalInt("num_of_therapist").value_or(0),
        .userCapacity = reader.optionalInt("user_capacity").value_or(0),
        .website = reader.optionalString("website"),
        .phoneNumber = reader.optionalString("phone_number"),
    };
}

// Every key is assigned, the optional ones included, so the written object has the same key set
// whatever the answer held.
nlohmann::ordered_json Facility::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["name"] = JsonWriter::text(name);
    json["organization"] = JsonWriter::text(organization);
    json["service_formats"] = JsonWriter::integers(serviceFormats);
    // These two are always written as numbers, so a facility that was read without them comes back
    // out with 0 under both keys.
    json["num_of_therapist"] = numOfTherapist;
    json["user_capacity"] = userCapacity;
    json["website"] = JsonWriter::text(website);
    json["phone_number"] = JsonWriter::text(phoneNumber);
    return json;
}

QString Facility::toString() const {
    return RecordText("Facility")
        .field("id", id)
        .field("name", name)
        .field("organization", organization)
        .field("serviceFormats", serviceFormats)
        .field("numOfTherapist", numOfTherapist)
        .field("userCapacity", userCapacity)
        .field("website", website)
        .field("phoneNumber", phoneNumber)
        .toString();
}
