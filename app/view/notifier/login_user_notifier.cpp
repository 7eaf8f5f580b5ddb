/*
 * Holds the login session state: who is logged in, a switched-in player, the facility's players,
 * the UI language, the app user list modal and an offline mode. Every login, logout, player switch
 * and successful online retry ends in sync, which loads the account through the repository, turns
 * transport and proxy failures into ServiceUnreachableException, stores the result and starts the
 * dependent hooks. goOffline marks the session offline from the stored offline copy. It then
 * retries the service on a single-shot timer whose delay doubles up to a cap, and at once when the
 * network watcher reports a change.
 */
#include "view/notifier/login_user_notifier.h"

#include "data/app_context.h"
#include "data/logger/logger.h"
#include "data/offline_catalogue.h"
#include "domain/exception/proxy_exception.h"
#include "domain/exception/service_unreachable_exception.h"
#include "domain/exception/tovalin_exception.h"
#include "l10n/s.h"
#include "support/async.h"
#include "support/network_change.h"

#include <algorithm>

namespace {
// Both text buffers exist from the start, so login can always read them.
LoginUserState initialState() {
    LoginUserState state;
    state.emailController = makeTextBuffer();
    state.passwordController = makeTextBuffer();
    return state;
}

using std::chrono::milliseconds;

// One function-local static shared by every instance; while it is empty the class constants apply.
std::optional<std::pair<milliseconds, milliseconds>>& offlineRetriesOverride() {
    static std::optional<std::pair<milliseconds, milliseconds>> delays;
    return delays;
}

milliseconds firstOfflineRetry() {
    const auto& delays = offlineRetriesOverride();
    return delays ? delays->first : LoginUserNotifier::kFirstOfflineRetry;
}

milliseconds lastOfflineRetry() {
    const auto& delays = offlineRetriesOverride();
    return delays ? delays->second : LoginUserNotifier::kLastOfflineRetry;
}
} // namespace

void LoginUserNotifier::setOfflineRetriesForTesting(
    std::optional<std::pair<milliseconds, milliseconds>> delays) {
    offlineRetriesOverride() = delays;
}

// A missing hook or a retired holder runs nothing.
void LoginUserNotifier::run(const std::function<void()>& hook) const {
    if (hook && !isRetired())
        hook();
}

LoginUserNotifier::LoginUserNotifier(std::shared_ptr<UserRepository> repository,
                                     LoginSessionHooks hooks)
    : StateNotifier(initialState()), repository_(std::move(repository)), hooks_(std::move(hooks)) {
    // Single-shot: each retry sets the next delay itself through scheduleOfflineRetry.
    offlineRetry_.setSingleShot(true);
    connect(&offlineRetry_, &QTimer::timeout, this, [this] { startOwned(retryOnline()); });
}

QCoro::Task<bool> LoginUserNotifier::canGoOffline() {
    const std::optional<OfflineCatalogue> copy = co_await OfflineCatalogue::loadForStoredLogin();
    co_return copy.has_value();
}

QCoro::Task<void> LoginUserNotifier::goOffline() {
    const auto keep = keepAlive();
    const std::optional<OfflineCatalogue> copy = co_await OfflineCatalogue::loadForStoredLogin();
    if (!copy)
        throw ServiceUnreachableException(
            QStringLiteral("There is no offline copy of the catalogue for the stored login."));
    // Checked after the await, because the holder may have been retired while the copy loaded.
    if (isRetired())
        co_return;
    update([&](LoginUserState& state) {
        state.offline = true;
        // An already loaded account, and with it a switched-in player, wins over the copy's user.
        if (!state.user)
            state.user = copy->user;
        state.showAppUserListModal = false;
    });
    run(hooks_.restartGameList);
    watchNetwork();
    scheduleOfflineRetry(firstOfflineRetry());
}

void LoginUserNotifier::scheduleOfflineRetry(milliseconds delay) {
    // Remembered so that the next failed retry can double from it.
    nextOfflineRetry_ = delay;
    offlineRetry_.start(delay);
}

void LoginUserNotifier::watchNetwork() {
    // Only one watcher per holder, so calling goOffline again adds no second connection.
    if (networkWatcher_)
        return;
    networkWatcher_ = new NetworkChangeWatcher(this);
    connect(networkWatcher_, &NetworkChangeWatcher::networkMayBeBack, this, [this] {
        // A network signal that arrives while online is ignored.
        if (state().offline)
            startOwned(retryOnline());
    });
}

QCoro::Task<void> LoginUserNotifier::retryOnline() {
    const auto keep = keepAlive();
    // `retrying_` keeps the timer and the network signal from running two requests at once.
    if (!state().offline || retrying_ || isRetired())
        co_return;
    retrying_ = true;
    // A pending timeout must not start a second retry while this request is still out.
    offlineRetry_.stop();
    try {
        co_await repository_->me();
    } catch (const TransportException& e) {
        retrying_ = false;
        // Still out of reach (an answer that is no answer counts too): wait longer next time.
        log().info(u"The service is still out of reach: " + QString::fromUtf8(e.what()));
        // With the defaults the delays are 5, 10, 20, 40, 80 and 160 s, then 300 s, because 320 s
        // is capped to 300 s.
        scheduleOfflineRetry(std::min(nextOfflineRetry_ * 2, lastOfflineRetry()));
        co_return;
    } catch (...) {
        // The service answered, but refuses the login or is under maintenance: the session is
        // online again and the failure handler shows where it stands.
        retrying_ = false;
        // The state goes online first, and only then does the failure reach the caller.
        update([](LoginUserState& state) { state.offline = false; });
        throw;
    }
    retrying_ = false;
    // A run of the queue finishes first; the service is asked again shortly.
    if (hooks_.runInProgress && hooks_.runInProgress()) {
        // The delay stays as it was and does not double; for example, 40 s stays 40 s, and 2 s
        // would rise to the first delay. Meanwhile the session stays offline.
        scheduleOfflineRetry(std::max(firstOfflineRetry(), nextOfflineRetry_));
        co_return;
    }
    log().info(QStringLiteral("The service answers again: the session goes back online."));
    // The session is online before sync runs, so a failing sync leaves it online with that failure
    // shown.
    update([](LoginUserState& state) { state.offline = false; });
    // The account loaded anew reloads the catalogue from the service as well.
    co_await sync();
}

void LoginUserNotifier::start() {
    startOwned(readStoredLanguage());
}

QCoro::Task<void> LoginUserNotifier::readStoredLanguage() {
    const auto keep = keepAlive();
    const auto language = co_await AppContext::language();
    update([&](LoginUserState& state) { state.language = language; });
}

QCoro::Task<void> LoginUserNotifier::sync() {
    const auto keep = keepAlive();
    UserPtr user;
    try {
        user = co_await repository_->me();
    } catch (const ProxyException& e) {
        // The service may be fine: the screen names the proxy that failed.
        throw ServiceUnreachableException(QString::fromUtf8(e.what()), e.proxyHost(),
                                          e.credentialsRefused());
    } catch (const TransportException& e) {
        // Without the account nothing of the session can be shown: the failure handler offers
        // to try again instead of an empty home screen.
        throw ServiceUnreachableException(QString::fromUtf8(e.what()));
    }
    // The user is stored before the hooks run, so reloadUserData sees the new account.
    update([&](LoginUserState& state) { state.user = user; });
    run(hooks_.reloadUserData);

    // Without a workplace no facility users are requested, and the old list is emptied.
    if (!user->workplace) {
        update([](LoginUserState& state) { state.facilityUsers = {}; });
        run(hooks_.resetFacilityProfile);
        co_return;
    }
    // This hook takes arguments, so run() cannot be used, and the retired check is repeated here.
    if (hooks_.fillFacilityProfile && !isRetired())
        hooks_.fillFacilityProfile(*user->workplace, user);

    // Failures here are not translated and propagate unchanged.
    const QList<UserPtr> players = co_await repository_->facilityUsers();
    update([&](LoginUserState& state) { state.facilityUsers = players; });
}

QCoro::Task<void> LoginUserNotifier::firstSync() {
    const auto keep = keepAlive();
    try {
        co_await sync();
    } catch (...) {
        // The end is reported on both paths, and the failure still reaches the caller.
        tellFirstSyncEnded();
        throw;
    }
    tellFirstSyncEnded();
}

void LoginUserNotifier::tellFirstSyncEnded() {
    // Queued: a failure is handed to the central handler after this returns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is set before the signal, so a slot that calls hasFirstSyncEnded sees true.
            firstSyncEnded_ = true;
            emit firstSyncEnded();
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> LoginUserNotifier::login() {
    const auto keep = keepAlive();
    const QString email = state().emailController->text();
    const QString password = state().passwordController->text();
    // The email is checked first, so with both fields empty only the email error shows. No request
    // is made until both fields are filled.
    if (email.isEmpty())
        throw ValidationException(
            std::nullopt, std::nullopt,
            S::current().validation__required(S::current().label__id_email()));
    if (password.isEmpty())
        throw ValidationException(
            std::nullopt, std::nullopt,
            S::current().validation__required(S::current().label__password()));

    // A refused login throws here, before the stored auth, the temporary auth or the password are
    // touched.
    const AuthPtr auth = co_await repository_->login(email, password);
    // A new login starts as the facility account: a player switched in before (whose login the
    // service may have dropped with the facility's) must not carry over into it.
    AppContext::setTemporaryAuth(nullptr);
    co_await AppContext::setAuth(auth);
    update([](LoginUserState& state) { state.temporaryAuth.reset(); });
    // The password is cleared only after the token is stored, so a failure keeps what was typed.
    state().clearPassword();
    co_await sync();
}

QCoro::Task<void> LoginUserNotifier::logout() {
    const auto keep = keepAlive();
    // With a player switched in, only the player's login ends and the facility stays logged in.
    if (state().isLoggedInToTemporaryAuth()) {
        AppContext::setTemporaryAuth(nullptr);
        update([](LoginUserState& state) { state.temporaryAuth = TemporaryAuth{}; });
    } else {
        co_await AppContext::setAuth(nullptr);
        update([](LoginUserState& state) { state.user = nullptr; });
    }
    // The sync is started, not awaited, so logout finishes before the account reloads.
    startOwned(sync());
}

QCoro::Task<void> LoginUserNotifier::switchUser(qint64 appUserId) {
    const auto keep = keepAlive();
    const AuthPtr auth = co_await repository_->switchUser(appUserId);
    AppContext::setTemporaryAuth(auth);
    update([&](LoginUserState& state) {
        // The plan of the user loaded so far goes into TemporaryAuth; with no user or no plan,
        // both fields stay empty.
        const auto& plan = state.user ? state.user->plan : std::optional<Plan>();
        state.temporaryAuth =
            TemporaryAuth{auth, appUserId, plan ? std::optional<qint64>(plan->id) : std::nullopt,
                          plan ? std::optional<bool>(plan->isPremium) : std::nullopt};
        state.showAppUserListModal = false;
    });
    startOwned(sync());
}

void LoginUserNotifier::readPolicy() {
    // The state with the flag set is published as a whole.
    publish(state().setIsReadPolicyAtLeastOnce());
}

QCoro::Task<void> LoginUserNotifier::approvePolicy() {
    const auto keep = keepAlive();
    co_await repository_->approvePolicy();
    run(hooks_.reloadGameList);
}

QCoro::Task<void> LoginUserNotifier::changeLanguage(Language language) {
    const auto keep = keepAlive();
    co_await AppContext::setLanguage(language);
    update([&](LoginUserState& state) { state.language = language; });
    run(hooks_.restartGameList);
    run(hooks_.syncNotices);
}

QCoro::Task<void> LoginUserNotifier::toggleAppUserListModal() {
    // This is a coroutine only for its signature; it completes at once.
    update([](LoginUserState& state) { state.showAppUserListModal = !state.showAppUserListModal; });
    co_return;
}

QCoro::Task<void> LoginUserNotifier::hideAppUserListModal() {
    update([](LoginUserState& state) { state.showAppUserListModal = false; });
    co_return;
}
