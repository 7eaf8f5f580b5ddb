#pragma once

#include "domain/repository/user_repository.h"
#include "view/notifier/state_notifier.h"
#include "view/state/login_user_state.h"

#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class NetworkChangeWatcher;

// What the login session starts in the other state holders. Each hook is optional: a holder that
// does not exist does nothing.
struct LoginSessionHooks {
    // After every loaded user: reset and reload the game catalogue, the notices and the profile.
    std::function<void()> reloadUserData;
    // A loaded account without facility: a fresh facility profile.
    std::function<void()> resetFacilityProfile;
    // A loaded facility account: fill the facility profile from it.
    std::function<void(const Facility&, const UserPtr&)> fillFacilityProfile;
    // After a language change: reset and reload the game catalogue.
    std::function<void()> restartGameList;
    // After a language change: reload the notices, which the service answers in that language.
    std::function<void()> syncNotices;
    // After the policy was approved: load the game catalogue and its criteria again.
    std::function<void()> reloadGameList;
    // Whether a run of the launch queue goes on: the session does not come back online under it,
    // as that would end the run after its game.
    std::function<bool()> runInProgress;
};

// The login session: who is logged in, player switching, policy approval, the UI language.
class LoginUserNotifier : public StateNotifier<LoginUserState> {
    Q_OBJECT
public:
    LoginUserNotifier(std::shared_ptr<UserRepository> repository, LoginSessionHooks hooks = {});

    void setHooks(LoginSessionHooks hooks) { hooks_ = std::move(hooks); }

    // Reloads the current account and everything that depends on it.
    QCoro::Task<void> sync();
    // The session's first sync: afterwards, however it ended, `firstSyncEnded` is emitted (for a
    // failure once the central handler has dealt with it, so its navigation has happened).
    QCoro::Task<void> firstSync();
    bool hasFirstSyncEnded() const { return firstSyncEnded_; }
    // Sends the two typed texts; stores the token; clears the password; syncs.
    QCoro::Task<void> login();
    // Ends the player's login when one is switched in, else the facility's; then syncs.
    QCoro::Task<void> logout();
    QCoro::Task<void> switchUser(qint64 appUserId);
    void readPolicy();
    QCoro::Task<void> approvePolicy();
    QCoro::Task<void> changeLanguage(Language language);
    QCoro::Task<void> toggleAppUserListModal();
    QCoro::Task<void> hideAppUserListModal();

    // Whether the session can go on offline: there is a stored login and an offline copy of the
    // catalogue made for it.
    static QCoro::Task<bool> canGoOffline();
    // Goes on offline with the installed games of the offline copy, as the account already loaded
    // or else the copy's, with the switched-in player kept. Meanwhile the service is asked again in
    // the background (after 5 s, then twice as long each time up to 5 minutes, and at once when
    // the system reports the network back); once it answers the session syncs as usual. Throws
    // ServiceUnreachableException without an offline copy.
    QCoro::Task<void> goOffline();
    // Asks the service at once while offline; the session syncs once it answers.
    QCoro::Task<void> retryOnline();

    static constexpr std::chrono::milliseconds kFirstOfflineRetry{5000};
    static constexpr std::chrono::milliseconds kLastOfflineRetry{300000};
    // Tests: the background retries from `first`, doubling up to `last`; none restores both.
    static void setOfflineRetriesForTesting(
        std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> delays);

signals:
    void firstSyncEnded();

protected:
    // Starts reading the stored language.
    void start() override;

private:
    QCoro::Task<void> readStoredLanguage();
    void tellFirstSyncEnded();
    void scheduleOfflineRetry(std::chrono::milliseconds delay);
    void watchNetwork();
    // Runs a hook unless this holder is retired.
    void run(const std::function<void()>& hook) const;

    std::shared_ptr<UserRepository> repository_;
    LoginSessionHooks hooks_;
    bool firstSyncEnded_ = false;
    QTimer offlineRetry_;
    std::chrono::milliseconds nextOfflineRetry_{0};
    bool retrying_ = false;
    NetworkChangeWatcher* networkWatcher_ = nullptr;
};
