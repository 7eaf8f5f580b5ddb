#pragma once

#include "domain/model/auth.h"
#include "domain/model/user.h"
#include "domain/repository/user_profile_options.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The account: login, the current user and its players, the player profile, switching to a
// player, policy approval. Storing a returned login is the caller's business.
class UserRepository {
public:
    virtual ~UserRepository() = default;

    virtual QCoro::Task<AuthPtr> login(QString email, QString password) = 0;
    virtual QCoro::Task<UserPtr> me() = 0;
    // The players of the logged-in facility.
    virtual QCoro::Task<QList<UserPtr>> facilityUsers() = 0;
    virtual QCoro::Task<void> updateProfile(QString fullName, UserProfileOptions options = {}) = 0;
    // The player's own login token.
    virtual QCoro::Task<AuthPtr> switchUser(qint64 userId) = 0;
    virtual QCoro::Task<void> approvePolicy() = 0;
};
