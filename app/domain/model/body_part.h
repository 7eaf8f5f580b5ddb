#pragma once

#include "domain/model/game_criteria.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class BodyPart;
using BodyPartPtr = std::shared_ptr<const BodyPart>;

// A body part that a game trains. Compared by identity: hold it as BodyPartPtr and compare
// pointers.
class BodyPart : public GameCriteria {
public:
    BodyPart(qint64 id, QString name, QString nameJa, std::optional<QString> iconUrl);

    static BodyPartPtr fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    qint64 id() const override { return id_; }
    // English name.
    const QString& name() const { return name_; }
    const QString& nameJa() const { return nameJa_; }
    const std::optional<QString>& iconUrl() const { return iconUrl_; }

    QString getName(const QLocale& locale) const override;
    QStringList iconUrls() const override;

private:
    qint64 id_;
    QString name_;
    QString nameJa_;
    std::optional<QString> iconUrl_;
};
