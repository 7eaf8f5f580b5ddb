#pragma once

#include "domain/model/auth.h"

#include <QString>

#include <optional>

// The login of a player the facility account has switched to; kept in memory only. The login
// itself compares by identity.
struct TemporaryAuth {
    AuthPtr auth;
    std::optional<qint64> appUserId;
    std::optional<qint64> planId;
    std::optional<bool> isPremium;

    QString toString() const;
    bool operator==(const TemporaryAuth&) const = default;
};
