#pragma once

#include "domain/converter/version.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// An installed game package on disk.
struct SavedGameBinary {
    // The game's id.
    qint64 id = 0;
    Version version;
    // The folder of the unpacked package.
    QString binaryPath;

    // The folder in the platform's own form (backslashes on Windows).
    QString binaryPathDir() const;
    // The game's program: the first entry at the top level of the folder, in the order the file
    // system lists it, whose name ends in ".exe" and that is not the crash handler a game engine
    // ships beside it (case-sensitive). None when the folder is gone or holds no such entry.
    std::optional<QString> exeFile() const;

    static SavedGameBinary fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const SavedGameBinary&) const = default;
};
