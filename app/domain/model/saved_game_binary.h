#pragma once

#include "domain/converter/version.h"

#include <QString>

#include <nlohmann/json.hpp>

// An installed game package on disk.
struct SavedGameBinary {
    // The game's id.
    qint64 id = 0;
    Version version;
    // The folder of the unpacked package.
    QString binaryPath;

    static SavedGameBinary fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const SavedGameBinary&) const = default;
};
