/*
 * Maps a subscription plan to and from JSON and to readable text; the premium flag is read from
 * and written back in its integer wire form through the reader's and writer's flag helpers.
 */
#include "domain/model/plan.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

Plan Plan::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "Plan");
    return Plan{.id = reader.requiredInt("id"),
                .isPremium = reader.requiredIntAsBool("is_premium")};
}

nlohmann::ordered_json Plan::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["is_premium"] = JsonWriter::flag(isPremium);
    return json;
}

QString Plan::toString() const {
    return RecordText("Plan").field("id", id).field("isPremium", isPremium).toString();
}
