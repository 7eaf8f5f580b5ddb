/*
 * Converts a game's latest package between the service's JSON, where its id sits under "game_id",
 * and the GameBinary struct, and renders it as readable text. The version and the URL pass through
 * the shared reader and writer helpers in both directions.
 */
#include "domain/model/game_binary.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

GameBinary GameBinary::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "GameBinary");
    return GameBinary{
        .GameBinaryId = reader.requiredInt("game_id"),
        .version = reader.requiredVersion("version"),
        .binaryUrl = reader.requiredUrl("binary_url"),
    };
}

nlohmann::ordered_json GameBinary::toJson() const {
    // ordered_json keeps insertion order, so the output keys follow the order assigned below.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["game_id"] = GameBinaryId;
    json["version"] = JsonWriter::version(version);
    json["binary_url"] = JsonWriter::url(binaryUrl);
    return json;
}

QString GameBinary::toString() const {
    return RecordText("GameBinary")
        .field("GameBinaryId", GameBinaryId)
        .field("version", version)
        .field("binaryUrl", binaryUrl)
        .toString();
}
