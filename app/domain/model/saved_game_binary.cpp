/*
 * Keeps an installed package's record convertible to and from JSON and finds the program inside
 * the unpacked folder. The stored path is kept as given; only binaryPathDir converts separators,
 * and exeFile works from that converted path.
 */
#include "domain/model/saved_game_binary.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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

QString SavedGameBinary::binaryPathDir() const {
    return QDir::toNativeSeparators(binaryPath);
}

std::optional<QString> SavedGameBinary::exeFile() const {
    // Built once on the first call; any entry whose name ends with one of these strings is passed
    // over, so a longer name ending in it is skipped too.
    static const QStringList excluded{QStringLiteral("UnityCrashHandler64.exe")};
    const QString folder = binaryPathDir();
    // A missing path and a plain file both fail here and give no program.
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    const QDir dir(folder);
    // Hidden and system entries are listed too, and folders as well as files, so any entry type
    // can match by name; Unsorted leaves the order to the file system.
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : entries) {
        // Case-sensitive, so "GAME.EXE" is skipped.
        if (!name.endsWith(u".exe", Qt::CaseSensitive))
            continue;
        const bool isExcluded =
            std::any_of(excluded.begin(), excluded.end(),
                        [&](const QString& x) { return name.endsWith(x, Qt::CaseSensitive); });
        if (!isExcluded)
            return QDir::toNativeSeparators(dir.filePath(name));
    }
    return std::nullopt;
}
