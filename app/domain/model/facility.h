#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The facility that a staff account belongs to.
struct Facility {
    qint64 id = 0;
    QString name;
    // The corporation that runs the facility.
    QString organization;
    // Wire values of ServiceFormat.
    QList<qint64> serviceFormats;
    qint64 numOfTherapist = 0;
    qint64 userCapacity = 0;
    std::optional<QString> website;
    std::optional<QString> phoneNumber;

    static Facility fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const Facility&) const = default;
};
