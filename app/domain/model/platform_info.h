#pragma once

#include "domain/converter/version.h"

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

// A release of the launcher itself.
struct PlatformInfo {
    qint64 id = 0;
    // Where the release's ZIP archive is downloaded from.
    QUrl url;
    Version version;

    static PlatformInfo fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const PlatformInfo&) const = default;
};
