/*
 * Declares the movement filter, a GameCriteria with an English and a Japanese name and two
 * optional icons. Values are built by fromJson or the full constructor and read through const
 * accessors; there are no setters.
 */
#pragma once

#include "domain/model/game_criteria.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// A movement that a game trains; up to two icons that alternate.
class Move : public GameCriteria {
public:
    // A default move has id 0, empty names and no icons.
    Move() = default;
    Move(qint64 id, QString name, QString nameJa, std::optional<QString> iconUrlA,
         std::optional<QString> iconUrlB);

    static Move fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const Move& other) const;

    qint64 id() const override { return id_; }
    const QString& name() const { return name_; }
    const QString& nameJa() const { return nameJa_; }
    const std::optional<QString>& iconUrlA() const { return iconUrlA_; }
    const std::optional<QString>& iconUrlB() const { return iconUrlB_; }

    QString getName(const QLocale& locale) const override;
    QStringList iconUrls() const override;

private:
    qint64 id_ = 0;
    QString name_;
    QString nameJa_;
    std::optional<QString> iconUrlA_;
    std::optional<QString> iconUrlB_;
};
