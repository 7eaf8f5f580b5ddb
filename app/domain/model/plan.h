#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// A subscription plan: a user's own, or one under which a game may be played.
struct Plan {
    qint64 id = 0;
    // Carried as an integer on the wire.
    bool isPremium = false;

    static Plan fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const Plan&) const = default;
};
