/*
 * Declares the input-device filter, a GameCriteria with one name and an optional icon, built by
 * fromJson or the full constructor and read only through const accessors.
 */
#pragma once

#include "domain/model/game_criteria.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// An input device that a game uses. It has one name for every language.
class Sensor : public GameCriteria {
public:
    // A default sensor has id 0, an empty name and no icon.
    Sensor() = default;
    Sensor(qint64 id, QString name, std::optional<QString> iconUrl);

    static Sensor fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const Sensor& other) const;

    qint64 id() const override { return id_; }
    const QString& name() const { return name_; }
    const std::optional<QString>& iconUrl() const { return iconUrl_; }

    QString getName(const QLocale& locale) const override;
    QStringList iconUrls() const override;

private:
    qint64 id_ = 0;
    QString name_;
    std::optional<QString> iconUrl_;
};
