#pragma once

#include "domain/converter/version.h"

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

// The latest downloadable package of a game.
struct GameBinary {
    // The game's id ("game_id" on the wire).
    qint64 GameBinaryId = 0;
    Version version;
    // Where the package's ZIP archive is downloaded from.
    QUrl binaryUrl;

    static GameBinary fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const GameBinary&) const = default;
};
