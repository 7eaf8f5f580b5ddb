/*
 * Converts a player's launch queue to and from JSON and prints it for logs.
 */
#include "domain/model/bookmark.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

Bookmark Bookmark::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "Bookmark");
    // game_ids is required here; the list stands in launch order, so [7, 3] means game 7 is
    // launched before game 3.
    return Bookmark{.appUserId = reader.requiredInt("app_user_id"),
                    .gameIds = reader.requiredIntList("game_ids")};
}

nlohmann::ordered_json Bookmark::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["app_user_id"] = appUserId;
    json["game_ids"] = JsonWriter::integers(gameIds);
    return json;
}

QString Bookmark::toString() const {
    return RecordText("Bookmark")
        .field("appUserId", appUserId)
        .field("gameIds", gameIds)
        .toString();
}
