#pragma once

#include "domain/constant/language.h"
#include "domain/model/temporary_auth.h"
#include "domain/model/user.h"
#include "view/state/text_buffer.h"

#include <QList>
#include <QMap>

#include <optional>

// Who is logged in, the switched-in player, the facility's players, the login screen's two inputs,
// the language, the player dialog, and for whom the privacy policy was opened in this run.
struct LoginUserState {
    std::optional<TemporaryAuth> temporaryAuth;
    UserPtr user;
    QList<UserPtr> facilityUsers;
    bool showAppUserListModal = false;
    std::optional<Language> language;
    TextBufferPtr emailController;
    TextBufferPtr passwordController;
    QMap<qint64, bool> isReadPolicyAtLeastOnce;

    bool operator==(const LoginUserState&) const = default;

    // A player is switched in: a temporary login with a token or a player id.
    bool isLoggedInToTemporaryAuth() const;
    bool isReadPolicyAtLeastOnceForLoginUser() const;
    // Empties the password field; publishes nothing.
    void clearPassword() const;
    // A copy whose map also marks the current user; unchanged without a user.
    LoginUserState setIsReadPolicyAtLeastOnce() const;
};
