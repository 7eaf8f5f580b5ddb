/*
 * Answers questions about the current login and returns a copy when the policy flag is set;
 * clearPassword alone acts on the shared buffer itself rather than on a copy.
 */
#include "view/state/login_user_state.h"

bool LoginUserState::isLoggedInToTemporaryAuth() const {
    return temporaryAuth && (temporaryAuth->auth || temporaryAuth->appUserId);
}

bool LoginUserState::isReadPolicyAtLeastOnceForLoginUser() const {
    // A user with no entry in the map counts as not having read it.
    return user && isReadPolicyAtLeastOnce.value(user->id, false);
}

void LoginUserState::clearPassword() const {
    if (passwordController)
        passwordController->clear();
}

LoginUserState LoginUserState::setIsReadPolicyAtLeastOnce() const {
    LoginUserState copy = *this;
    if (user)
        copy.isReadPolicyAtLeastOnce.insert(user->id, true);
    return copy;
}
