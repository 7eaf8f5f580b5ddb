#pragma once

#include "domain/constant/language.h"
#include "domain/model/auth.h"

#include <QCoroTask>

#include <optional>

// The session values the whole program shares: the stored login, a player's login held only in
// memory, and the user-interface language.
class AppContext {
public:
    // The temporary login when one is set, otherwise the stored one; null when there is neither.
    // Throws TypeFailure when the stored value is not a JSON object with a text "token".
    static QCoro::Task<AuthPtr> auth();
    // The stored login alone, whether or not a player's login is held; null without one.
    static QCoro::Task<AuthPtr> storedAuth();
    // Stores the login; null removes it.
    static QCoro::Task<void> setAuth(AuthPtr auth);
    // Forgets a login that the service refused: the player's login held in memory when that was
    // the one sent, else the stored login while it is still that one, so a login stored since the
    // request went out stays. Null forgets nothing.
    static QCoro::Task<void> forgetRejectedAuth(AuthPtr rejected);
    // Memory only; null clears it, which makes the stored login current again.
    static void setTemporaryAuth(AuthPtr auth);
    static AuthPtr temporaryAuth();

    // The stored language; none for no entry or a text that is not exactly a language name.
    static QCoro::Task<std::optional<Language>> language();
    // Stores the language's name, then loads the message catalogue of its locale.
    static QCoro::Task<void> setLanguage(Language language);

    // Tests: forget the temporary login.
    static void resetForTesting();
};
