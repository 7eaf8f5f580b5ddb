/*
 * Converts a game, with its latest binary, criteria lists, plans and staff roles, to and from JSON
 * and prints it for logs; it also decides whether a plan covers the game and builds a four-line
 * credit text.
 */
#include "domain/model/game.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

// No plan at all always needs an upgrade; otherwise the game is open only when one of its plans
// has the same id, so plans 2 and 5 give false for planId 5 and true for planId 3, and an empty
// plan list always gives true.
bool Game::isNeededToUpgradePlan(std::optional<qint64> planId) const {
    if (!planId)
        return true;
    for (const Plan& plan : plans) {
        if (plan.id == *planId)
            return false;
    }
    return true;
}

QString Game::credit() const {
    // An unnamed role prints as the word null rather than being left out, so the credit always has
    // four lines in the fixed order Graphic, Program, Planning, Sound.
    const auto line = [](QStringView role, const std::optional<QString>& name) -> QString {
        return role + u": " + name.value_or(QStringLiteral("null"));
    };
    return line(u"Graphic", staffRole.graphic) + u'\n' + line(u"Program", staffRole.program) +
           u'\n' + line(u"Planning", staffRole.planning) + u'\n' + line(u"Sound", staffRole.sound);
}

Game Game::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "Game");
    // latest_binary and staff_role are required objects, while is_favorite and the four lists may
    // be missing; a missing is_favorite reads as false.
    return Game{
        .id = reader.requiredInt("id"),
        .name = reader.requiredString("name"),
        .isFavorite = reader.optionalBool("is_favorite").value_or(false),
        .iconUrl = reader.optionalString("icon_url"),
        .logoUrl = reader.optionalString("logo_url"),
        .text = reader.requiredString("text"),
        .latestBinary = GameBinary::fromJson(reader.requiredObject("latest_binary")),
        .bodyParts = reader.optionalRecordList("body_parts", &BodyPart::fromJson),
        .moves = reader.optionalRecordList("moves", &Move::fromJson),
        .sensors = reader.optionalRecordList("sensors", &Sensor::fromJson),
        .plans = reader.optionalRecordList("plans", &Plan::fromJson),
        .staffRole = StaffRole::fromJson(reader.requiredObject("staff_role")),
    };
}

nlohmann::ordered_json Game::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["name"] = JsonWriter::text(name);
    json["is_favorite"] = isFavorite;
    json["icon_url"] = JsonWriter::text(iconUrl);
    json["logo_url"] = JsonWriter::text(logoUrl);
    json["text"] = JsonWriter::text(text);
    json["latest_binary"] = latestBinary.toJson();
    json["body_parts"] = JsonWriter::objects(bodyParts);
    json["moves"] = JsonWriter::objects(moves);
    json["sensors"] = JsonWriter::objects(sensors);
    json["plans"] = JsonWriter::objects(plans);
    json["staff_role"] = staffRole.toJson();
    return json;
}

QString Game::toString() const {
    return RecordText("Game")
        .field("id", id)
        .field("name", name)
        .field("isFavorite", isFavorite)
        .field("iconUrl", iconUrl)
        .field("logoUrl", logoUrl)
        .field("text", text)
        .field("latestBinary", latestBinary)
        .field("bodyParts", bodyParts)
        .field("moves", moves)
        .field("sensors", sensors)
        .field("plans", plans)
        .field("staffRole", staffRole)
        .toString();
}
