/*
 * Keeps the session values in AppStorage under two keys, with a player's login held beside them in
 * a process-wide slot that lives only in memory. auth prefers that slot to the stored login.
 * forgetRejectedAuth matches the slot by token and storage by the full stored text, so a refused
 * login removes only itself. The language is stored by name, and setting it also reloads the
 * message catalogue.
 */
#include "data/app_context.h"

#include "data/app_storage.h"
#include "domain/exception/type_failure.h"
#include "l10n/s.h"

#include <QLocale>

namespace {
const QString kAuthKey = QStringLiteral("key.auth");
const QString kLanguageKey = QStringLiteral("key.language");

// setAuth and forgetRejectedAuth both build the text here, so a login stored by setAuth equals the
// text made later from the same Auth.
QString storedText(const Auth& auth) {
    return QString::fromStdString(auth.toJson().dump());
}

// A function-local static, made on first use and shared by every caller; it never reaches storage.
AuthPtr& temporarySlot() {
    static AuthPtr auth;
    return auth;
}
} // namespace

QCoro::Task<AuthPtr> AppContext::auth() {
    if (AuthPtr temporary = temporarySlot())
        co_return temporary;
    co_return co_await storedAuth();
}

QCoro::Task<AuthPtr> AppContext::storedAuth() {
    const std::optional<QString> stored = co_await AppStorage::read(kAuthKey);
    if (!stored)
        co_return AuthPtr();
    const nlohmann::ordered_json json =
        nlohmann::ordered_json::parse(stored->toStdString(), nullptr, false);
    if (json.is_discarded())
        throw TypeFailure(QStringLiteral("Auth: the stored login is not JSON"));
    co_return Auth::fromJson(json);
}

QCoro::Task<void> AppContext::setAuth(AuthPtr auth) {
    std::optional<QString> value;
    if (auth)
        value = storedText(*auth);
    co_await AppStorage::write(kAuthKey, value);
}

QCoro::Task<void> AppContext::forgetRejectedAuth(AuthPtr rejected) {
    if (!rejected)
        co_return;
    AuthPtr& temporary = temporarySlot();
    // A different token in the slot leaves the slot alone and tries the stored entry instead.
    if (temporary && temporary->token == rejected->token) {
        temporary.reset();
        co_return;
    }
    co_await AppStorage::removeIfEquals(kAuthKey, storedText(*rejected));
}

void AppContext::setTemporaryAuth(AuthPtr auth) {
    temporarySlot() = std::move(auth);
}

AuthPtr AppContext::temporaryAuth() {
    return temporarySlot();
}

QCoro::Task<std::optional<Language>> AppContext::language() {
    const std::optional<QString> stored = co_await AppStorage::read(kLanguageKey);
    if (!stored)
        co_return std::nullopt;
    co_return LanguageExt::fromName(*stored);
}

QCoro::Task<void> AppContext::setLanguage(Language language) {
    co_await AppStorage::write(kLanguageKey, LanguageExt::name(language));
    S::load(QLocale(LanguageExt::localeCode(language)));
}

void AppContext::resetForTesting() {
    temporarySlot().reset();
}
