#pragma once

#include "domain/constant/language.h"
#include "domain/model/temporary_auth.h"
#include "domain/model/user.h"
#include "view/state/text_buffer.h"

#include <QList>
#include <QMap>

#include <optional>

// Who is logged in, the switched-in player, the facility's players, the login screen's two inputs,
// the language, the player dialog, for whom the privacy policy was opened in this run, and whether
// the session runs offline.
struct LoginUserState {
    std::optional<TemporaryAuth> temporaryAuth;
    UserPtr user;
    QList<UserPtr> facilityUsers;
    bool showAppUserListModal = false;
    std::optional<Language> language;
    TextBufferPtr emailController;
    TextBufferPtr passwordController;
    QMap<qint64, bool> isReadPolicyAtLeastOnce;
    // The service cannot be reached and the session goes on with the installed games of the last
    // catalogue it was given; nothing is asked of the service meanwhile but whether it is back.
    bool offline = false;

    bool operator==(const LoginUserState&) const = default;

    // A player is switched in: a temporary login with a token or a player id.
    bool isLoggedInToTemporaryAuth() const;
    bool isReadPolicyAtLeastOnceForLoginUser() const;
    // Empties the password field; publishes nothing.
    void clearPassword() const;
    // A copy whose map also marks the current user; unchanged without a user.
    LoginUserState setIsReadPolicyAtLeastOnce() const;
};
