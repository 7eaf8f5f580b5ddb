#include "view/notifier/login_user_notifier.h"

#include "data/app_context.h"
#include "domain/exception/proxy_exception.h"
#include "domain/exception/service_unreachable_exception.h"
#include "domain/exception/tovalin_exception.h"
#include "l10n/s.h"
#include "support/async.h"

namespace {
LoginUserState initialState() {
    LoginUserState state;
    state.emailController = makeTextBuffer();
    state.passwordController = makeTextBuffer();
    return state;
}

} // namespace

void LoginUserNotifier::run(const std::function<void()>& hook) const {
    if (hook && !isRetired())
        hook();
}

LoginUserNotifier::LoginUserNotifier(std::shared_ptr<UserRepository> repository,
                                     LoginSessionHooks hooks)
    : StateNotifier(initialState()), repository_(std::move(repository)), hooks_(std::move(hooks)) {}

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
    update([&](LoginUserState& state) { state.user = user; });
    run(hooks_.reloadUserData);

    if (!user->workplace) {
        update([](LoginUserState& state) { state.facilityUsers = {}; });
        run(hooks_.resetFacilityProfile);
        co_return;
    }
    if (hooks_.fillFacilityProfile && !isRetired())
        hooks_.fillFacilityProfile(*user->workplace, user);

    const QList<UserPtr> players = co_await repository_->facilityUsers();
    update([&](LoginUserState& state) { state.facilityUsers = players; });
}

QCoro::Task<void> LoginUserNotifier::firstSync() {
    const auto keep = keepAlive();
    try {
        co_await sync();
    } catch (...) {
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
            firstSyncEnded_ = true;
            emit firstSyncEnded();
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> LoginUserNotifier::login() {
    const auto keep = keepAlive();
    const QString email = state().emailController->text();
    const QString password = state().passwordController->text();
    if (email.isEmpty())
        throw ValidationException(
            std::nullopt, std::nullopt,
            S::current().validation__required(S::current().label__id_email()));
    if (password.isEmpty())
        throw ValidationException(
            std::nullopt, std::nullopt,
            S::current().validation__required(S::current().label__password()));

    const AuthPtr auth = co_await repository_->login(email, password);
    // A new login starts as the facility account: a player switched in before (whose login the
    // service may have dropped with the facility's) must not carry over into it.
    AppContext::setTemporaryAuth(nullptr);
    co_await AppContext::setAuth(auth);
    update([](LoginUserState& state) { state.temporaryAuth.reset(); });
    state().clearPassword();
    co_await sync();
}

QCoro::Task<void> LoginUserNotifier::logout() {
    const auto keep = keepAlive();
    if (state().isLoggedInToTemporaryAuth()) {
        AppContext::setTemporaryAuth(nullptr);
        update([](LoginUserState& state) { state.temporaryAuth = TemporaryAuth{}; });
    } else {
        co_await AppContext::setAuth(nullptr);
        update([](LoginUserState& state) { state.user = nullptr; });
    }
    startOwned(sync());
}

QCoro::Task<void> LoginUserNotifier::switchUser(qint64 appUserId) {
    const auto keep = keepAlive();
    const AuthPtr auth = co_await repository_->switchUser(appUserId);
    AppContext::setTemporaryAuth(auth);
    update([&](LoginUserState& state) {
        const auto& plan = state.user ? state.user->plan : std::optional<Plan>();
        state.temporaryAuth =
            TemporaryAuth{auth, appUserId, plan ? std::optional<qint64>(plan->id) : std::nullopt,
                          plan ? std::optional<bool>(plan->isPremium) : std::nullopt};
        state.showAppUserListModal = false;
    });
    startOwned(sync());
}

void LoginUserNotifier::readPolicy() {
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
    update([](LoginUserState& state) { state.showAppUserListModal = !state.showAppUserListModal; });
    co_return;
}

QCoro::Task<void> LoginUserNotifier::hideAppUserListModal() {
    update([](LoginUserState& state) { state.showAppUserListModal = false; });
    co_return;
}
