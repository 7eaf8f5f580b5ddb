#include "domain/model/saved_game_binary.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

SavedGameBinary SavedGameBinary::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "SavedGameBinary");
    return SavedGameBinary{
        .id = reader.requiredInt("id"),
        .version = reader.requiredVersion("version"),
        .binaryPath = reader.requiredString("binary_path"),
    };
}

nlohmann::ordered_json SavedGameBinary::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["version"] = JsonWriter::version(version);
    json["binary_path"] = JsonWriter::text(binaryPath);
    return json;
}

QString SavedGameBinary::toString() const {
    return RecordText("SavedGameBinary")
        .field("id", id)
        .field("version", version)
        .field("binaryPath", binaryPath)
        .toString();
}
