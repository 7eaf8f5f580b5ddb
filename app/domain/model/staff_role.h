/*
 * Declares a game's credits as five optional names, each mapped to the JSON key of the same name,
 * with defaulted field-wise equality.
 */
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The credits of a game.
struct StaffRole {
    std::optional<QString> credit;
    std::optional<QString> graphic;
    std::optional<QString> program;
    std::optional<QString> planning;
    std::optional<QString> sound;

    static StaffRole fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const StaffRole&) const = default;
};
