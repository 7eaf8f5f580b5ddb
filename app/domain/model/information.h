#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// A notice of the platform.
struct Information {
    qint64 id = 0;
    QString title;
    // Plain text body.
    QString text;
    // Carried as an integer on the wire.
    bool isImportant = false;
    bool isRead = false;

    static Information fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const Information&) const = default;
};
