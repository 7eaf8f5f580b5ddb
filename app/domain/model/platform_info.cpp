/*
 * Maps a launcher release between the service's JSON and the PlatformInfo struct and renders it as
 * readable text. The download URL and the version pass through the shared reader and writer
 * helpers in both directions.
 */
#include "domain/model/platform_info.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

PlatformInfo PlatformInfo::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "PlatformInfo");
    return PlatformInfo{
        .id = reader.requiredInt("id"),
        .url = reader.requiredUrl("url"),
        .version = reader.requiredVersion("version"),
    };
}

nlohmann::ordered_json PlatformInfo::toJson() const {
    // ordered_json keeps these keys in the order written: id, url, version.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["url"] = JsonWriter::url(url);
    json["version"] = JsonWriter::version(version);
    return json;
}

QString PlatformInfo::toString() const {
    return RecordText("PlatformInfo")
        .field("id", id)
        .field("url", url)
        .field("version", version)
        .toString();
}
