#pragma once

#include "domain/constant/country.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The optional values of a player's profile update; every one left out is sent as null, except
// the epilepsy flag, which is sent as false.
struct UserProfileOptions {
    // Sent as its own calendar date, whatever its time zone.
    std::optional<QDateTime> birthday;
    std::optional<Country> country;
    // The id of the chosen body part (injury site).
    std::optional<qint64> desiredPart;
    std::optional<QString> diseaseName;
    std::optional<QString> fullNameKana;
    std::optional<bool> isEpilepsy;
};
