#pragma once

#include "domain/model/body_part.h"
#include "domain/model/game_binary.h"
#include "domain/model/move.h"
#include "domain/model/plan.h"
#include "domain/model/sensor.h"
#include "domain/model/staff_role.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// A rehabilitation game offered to the facility. Body parts compare by identity, so two games
// are equal only when they share the very same body part objects.
struct Game {
    qint64 id = 0;
    QString name;
    bool isFavorite = false;
    std::optional<QString> iconUrl;
    std::optional<QString> logoUrl;
    // The description.
    QString text;
    GameBinary latestBinary;
    QList<BodyPartPtr> bodyParts;
    QList<Move> moves;
    QList<Sensor> sensors;
    // The plans under which the game may be played.
    QList<Plan> plans;
    StaffRole staffRole;

    // True when none of the game's plans is `planId` (so also without a plan id or plans).
    bool isNeededToUpgradePlan(std::optional<qint64> planId) const;
    // "Graphic: ...\nProgram: ...\nPlanning: ...\nSound: ...", "null" for an absent name.
    QString credit() const;

    static Game fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const Game&) const = default;
};
