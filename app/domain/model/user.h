#pragma once

#include "domain/model/body_part.h"
#include "domain/model/facility.h"
#include "domain/model/plan.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

struct User;
using UserPtr = std::shared_ptr<const User>;

// A platform account: the logged-in facility account or one of its players. Compared by
// identity: hold it as UserPtr and compare pointers.
struct User {
    qint64 id = 0;
    std::optional<Facility> workplace;
    std::optional<QString> name;
    QString email;
    // Family name, one space, given name.
    std::optional<QString> fullName;
    std::optional<QString> fullNameKana;
    // Wire value of a Country ("japan").
    std::optional<QString> country;
    std::optional<QDateTime> birthday;
    std::optional<bool> isEpilepsy;
    std::optional<QString> diseaseName;
    BodyPartPtr desiredBodyPart;
    std::optional<Plan> plan;

    static UserPtr fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    // The text before the first space of the full name; empty without a full name.
    QString lastName() const;
    // The second space-separated piece of the full name; empty when there is none.
    QString firstName() const;
};
