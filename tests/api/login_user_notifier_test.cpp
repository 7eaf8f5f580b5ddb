// The login session against the demo service: validation, login, player switching, logout,
// policy marks and the language.

#include "api_test_environment.h"

#include "data/app_context.h"
#include "data/app_storage.h"
#include "data/repository/user_repository_impl.h"
#include "domain/exception/tovalin_exception.h"
#include "domain/exception/type_failure.h"
#include "l10n/s.h"
#include "support/async.h"
#include "support/task_runner.h"
#include "view/notifier/login_user_notifier.h"

#include <QTest>

#include <memory>

namespace {
// Exercises LoginUserNotifier against the test service, with a real UserRepositoryImpl and hooks
// that only count their calls. init builds a fresh environment and loads English strings, so
// expected messages match. Tests store a facility login when they need one, then createNotifier
// builds the notifier, and the counters show which side effects a login, switch, policy approval
// or language change triggers. Requests the server recorded show what was sent, including
// Authorization headers, and background failures are collected in unhandled_. Some slots check
// rules on UserRepositoryImpl, AppContext or LoginUserState directly, without the notifier.
constexpr qint64 kFacilityAccount = 100;
// The player switched to; the switch tests expect it to carry the facility account's plan.
constexpr qint64 kPlayer = 201;

// Reset per slot in init; each counter counts one hook, and filledFacilityName keeps the facility
// last passed to fillFacilityProfile.
struct HookCalls {
    int reloadUserData = 0;
    int resetFacilityProfile = 0;
    int fillFacilityProfile = 0;
    int restartGameList = 0;
    int reloadGameList = 0;
    QString filledFacilityName;
};
} // namespace

class LoginUserNotifierTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    std::shared_ptr<LoginUserNotifier> notifier_;
    HookCalls calls_;
    QList<std::exception_ptr> unhandled_;

    // Builds the notifier over the real repository; tests that depend on stored state write it
    // first, since construction reads it.
    void createNotifier() {
        LoginSessionHooks hooks;
        hooks.reloadUserData = [this] { ++calls_.reloadUserData; };
        hooks.resetFacilityProfile = [this] { ++calls_.resetFacilityProfile; };
        hooks.fillFacilityProfile = [this](const Facility& facility, const UserPtr&) {
            ++calls_.fillFacilityProfile;
            calls_.filledFacilityName = facility.name;
        };
        hooks.restartGameList = [this] { ++calls_.restartGameList; };
        hooks.reloadGameList = [this] { ++calls_.reloadGameList; };
        notifier_ = StateNotifierBase::make<LoginUserNotifier>(
            std::make_shared<UserRepositoryImpl>(), std::move(hooks));
    }

    // Writes into the state's text controllers, which login reads when it runs.
    void typeLogin(const QString& email, const QString& password) {
        notifier_->state().emailController->setText(email);
        notifier_->state().passwordController->setText(password);
    }

    // Counts the requests the server recorded for one method and path.
    int requestsTo(const QString& method, const QString& path) const {
        return int(env_->server().requests(method, path).size());
    }

    // Returns the message of the expected exception type; any other exception propagates and fails
    // the test, and a marker text stands for no failure, so a comparison fails visibly.
    template <typename Exception> QString failureMessage(QCoro::Task<void> task) {
        try {
            TestSupport::runTask(std::move(task));
        } catch (const Exception& e) {
            return e.message().value_or(QString());
        }
        return QStringLiteral("<no failure>");
    }

private slots:
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        // English strings, so expected texts compare exactly.
        S::load(QLocale(QStringLiteral("en")));
        calls_ = {};
        unhandled_.clear();
        Async::setFailureHandler([this](std::exception_ptr e) { unhandled_ << e; });
    }

    // The notifier goes before the environment it talks to.
    void cleanup() {
        notifier_.reset();
        env_.reset();
    }

    void constructionReadsStoredLanguage() {
        // Written before construction, since the notifier reads the stored language when it is
        // built.
        TestSupport::runTask(
            AppStorage::write(QStringLiteral("key.language"), QStringLiteral("JAPANESE")));
        createNotifier();
        // Waited for: the language is read asynchronously after construction.
        QTRY_COMPARE(notifier_->state().language, std::optional<Language>(Language::JAPANESE));
        QVERIFY(notifier_->state().emailController);
        QVERIFY(notifier_->state().passwordController);
        QVERIFY(!notifier_->state().user);
    }

    // Email is checked before password, so both empty reports the email.
    void loginChecksFieldsEmailFirst_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("both empty")
            << QString() << QString() << QStringLiteral("ID (email address) is required.");
        QTest::newRow("email empty") << QString() << QStringLiteral("pw")
                                     << QStringLiteral("ID (email address) is required.");
        QTest::newRow("password empty")
            << QStringLiteral("a@b") << QString() << QStringLiteral("Password is required.");
    }
    void loginChecksFieldsEmailFirst() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        createNotifier();
        typeLogin(email, password);
        QCOMPARE(failureMessage<ValidationException>(notifier_->login()), message);
        // Validation fails before anything is sent.
        QCOMPARE(requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/login")), 0);
    }

    void rejectedLoginKeepsPasswordAndStoredToken() {
        createNotifier();
        const AuthPtr stored = env_->storeLogin(int(kFacilityAccount));
        // A stored facility login exists first, so the check below shows a rejected login leaves
        // it in place.
        typeLogin(env_->server().demoEmail(), QStringLiteral("   "));
        QCOMPARE(failureMessage<ValidationException>(notifier_->login()),
                 QStringLiteral("Wrong email or password."));
        // Sent as typed: spaces are not empty.
        const auto sent =
            env_->server().requests(QStringLiteral("POST"), QStringLiteral("/v1/login"));
        QCOMPARE(sent.size(), 1);
        // Three spaces are sent as typed, not trimmed or treated as empty.
        QCOMPARE(sent.first().json()["password"].get<std::string>(), std::string("   "));
        QCOMPARE(notifier_->state().passwordController->text(), QStringLiteral("   "));
        QCOMPARE(TestSupport::runTask(AppContext::auth())->token, stored->token);
    }

    void loginStoresTokenClearsPasswordAndLoadsFacility() {
        createNotifier();
        // An older login is stored first, so the token comparison below proves it was replaced.
        const AuthPtr old = env_->storeLogin(int(kFacilityAccount));
        typeLogin(env_->server().demoEmail(), env_->server().demoPassword());
        TestSupport::runTask(notifier_->login());

        const AuthPtr stored = TestSupport::runTask(AppContext::auth());
        QVERIFY(stored);
        QVERIFY(stored->token != old->token);
        QCOMPARE(notifier_->state().passwordController->text(), QString());
        QCOMPARE(notifier_->state().emailController->text(), env_->server().demoEmail());
        QVERIFY(notifier_->state().user);
        QCOMPARE(notifier_->state().user->id, kFacilityAccount);
        QVERIFY(notifier_->state().user->workplace);
        // The facility has 4 users on this service.
        QCOMPARE(notifier_->state().facilityUsers.size(), 4);
        // Exactly one reload and one profile fill, with the user's own workplace, and no reset.
        QCOMPARE(calls_.reloadUserData, 1);
        QCOMPARE(calls_.fillFacilityProfile, 1);
        QCOMPARE(calls_.filledFacilityName, notifier_->state().user->workplace->name);
        QCOMPARE(calls_.resetFacilityProfile, 0);
        QVERIFY(unhandled_.isEmpty());
    }

    // A token goes into a header of every request: one the service hands out, or one read back
    // from the store, that holds anything but visible ASCII or is longer than any real token is
    // a type failure, and never stored or sent.
    void hostileTokensAreNeitherStoredNorSent_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("accepted");

        QString visible;
        // 0x21 to 0x7e is every printable ASCII character except space.
        for (char16_t c = 0x21; c <= 0x7e; ++c)
            visible += QChar(c);
        QTest::newRow("every visible character") << visible << true;
        // Exactly the maximum length is accepted; one more is rejected.
        QTest::newRow("as long as allowed") << QString(Auth::kMaxTokenLength, u'a') << true;
        QTest::newRow("a header of its own") << QStringLiteral("abc\r\nX-Injected: 1") << false;
        QTest::newRow("a line feed") << QStringLiteral("abc\ndef") << false;
        QTest::newRow("a space") << QStringLiteral("abc def") << false;
        QTest::newRow("a tab") << QStringLiteral("abc\tdef") << false;
        QTest::newRow("a NUL") << QStringLiteral("abc") + QChar(0) + QStringLiteral("def") << false;
        QTest::newRow("DEL") << QStringLiteral("abc\x7f") << false;
        QTest::newRow("beyond ASCII") << QStringLiteral("t\u00f6ken") << false;
        QTest::newRow("one character too long")
            << QString(Auth::kMaxTokenLength + 1, u'a') << false;
        QTest::newRow("a megabyte") << QString(1 << 20, u'a') << false;
    }

    void hostileTokensAreNeitherStoredNorSent() {
        QFETCH(QString, token);
        QFETCH(bool, accepted);
        DevServer& server = env_->server();
        // The same answer serves the login and the player switch.
        const nlohmann::ordered_json answer = {{"token", token.toStdString()}};
        server.setScriptedAnswer(QStringLiteral("POST"), QStringLiteral("/v1/login"),
                                 ScriptedAnswer::json(200, answer));
        server.setScriptedAnswer(QStringLiteral("POST"),
                                 QStringLiteral("/v1/users/%1/switch").arg(kPlayer),
                                 ScriptedAnswer::json(200, answer));
        // A valid login is stored first, so the rejected rows can show it is kept.
        const AuthPtr stored = env_->storeLogin(int(kFacilityAccount));
        const QString email = server.demoEmail();
        const QString password = server.demoPassword();

        // Read from the service's answers: the facility's login and a player's.
        if (accepted) {
            // Accepted tokens come back unchanged from both calls.
            QCOMPARE(TestSupport::runTask(UserRepositoryImpl().login(email, password))->token,
                     token);
            QCOMPARE(TestSupport::runTask(UserRepositoryImpl().switchUser(kPlayer))->token, token);
        } else {
            QVERIFY_THROWS_EXCEPTION(
                TypeFailure, TestSupport::runTask(UserRepositoryImpl().login(email, password)));
            QVERIFY_THROWS_EXCEPTION(
                TypeFailure, TestSupport::runTask(UserRepositoryImpl().switchUser(kPlayer)));
            // The login session stores nothing and keeps the login it had.
            createNotifier();
            typeLogin(email, password);
            QVERIFY_THROWS_EXCEPTION(TypeFailure, TestSupport::runTask(notifier_->login()));
            // Storage still holds exactly the earlier login's JSON, and no temporary auth was set.
            QCOMPARE(TestSupport::runTask(AppStorage::read(QStringLiteral("key.auth"))),
                     std::optional<QString>(QString::fromStdString(stored->toJson().dump())));
            QVERIFY(!AppContext::temporaryAuth());
        }

        // Read back from the store, where an older launcher may have put it; and held in memory,
        // however it got there.
        const auto me = [] { TestSupport::runTask(UserRepositoryImpl().me()); };
        // An accepted token goes out once in a Bearer header and the service refuses it as
        // unknown; a rejected one fails as TypeFailure before any request is made.
        const auto sentOnce = [&] {
            if (accepted) {
                QVERIFY_THROWS_EXCEPTION(UnauthorizedException, me()); // one it never issued
                const QList<RecordedRequest> sent = server.requests();
                QCOMPARE(sent.size(), 1);
                QCOMPARE(sent.first().header("Authorization"), "Bearer " + token.toLatin1());
            } else {
                QVERIFY_THROWS_EXCEPTION(TypeFailure, me());
                QVERIFY(server.requests().isEmpty());
            }
        };
        server.clearRequests();
        // The answer's JSON is written as the stored login, so me() reads the token from storage.
        TestSupport::runTask(
            AppStorage::write(QStringLiteral("key.auth"), QString::fromStdString(answer.dump())));
        sentOnce();
        // A failed QVERIFY inside the lambda only returns from the lambda, so the slot stops here
        // itself.
        if (QTest::currentTestFailed())
            return;
        server.clearRequests();
        // Now held in memory as temporary auth rather than read from storage.
        AppContext::setTemporaryAuth(ApiTestEnvironment::login(token));
        sentOnce();
    }

    void switchingToAPlayerAndBack() {
        env_->storeLogin(int(kFacilityAccount));
        createNotifier();
        // Loads the facility user, whose plan the player is expected to receive.
        TestSupport::runTask(notifier_->sync());
        const auto facilityPlan = notifier_->state().user->plan;
        QVERIFY(facilityPlan);
        // Opened first, so the switch closing it can be seen.
        TestSupport::runTask(notifier_->toggleAppUserListModal());
        QVERIFY(notifier_->state().showAppUserListModal);

        TestSupport::runTask(notifier_->switchUser(kPlayer));
        const auto temporary = notifier_->state().temporaryAuth;
        QVERIFY(temporary && temporary->auth);
        QCOMPARE(temporary->appUserId, std::optional<qint64>(kPlayer));
        // The temporary auth carries the facility's plan id and premium flag.
        QCOMPARE(temporary->planId, std::optional<qint64>(facilityPlan->id));
        QCOMPARE(temporary->isPremium, std::optional<bool>(facilityPlan->isPremium));
        QVERIFY(!notifier_->state().showAppUserListModal);
        QVERIFY(notifier_->state().isLoggedInToTemporaryAuth());
        // After the switch, AppContext hands out the player's token.
        QCOMPARE(TestSupport::runTask(AppContext::auth()), temporary->auth);

        // The sync started by the switch makes the player the user.
        QTRY_VERIFY(notifier_->state().user && notifier_->state().user->id == kPlayer);
        // A player has no facility users; the facility profile is reset once.
        QVERIFY(notifier_->state().facilityUsers.isEmpty());
        QCOMPARE(calls_.resetFacilityProfile, 1);
        // The plan survives the sync that loaded the player.
        QCOMPARE(notifier_->state().temporaryAuth->planId, std::optional<qint64>(facilityPlan->id));

        TestSupport::runTask(notifier_->logout());
        // Logout leaves an all-empty TemporaryAuth, not none, which does not count as logged in.
        QCOMPARE(notifier_->state().temporaryAuth, std::optional<TemporaryAuth>(TemporaryAuth{}));
        QVERIFY(!notifier_->state().isLoggedInToTemporaryAuth());
        QVERIFY(!AppContext::temporaryAuth());
        // The session falls back to the stored facility login and reloads its users.
        QTRY_VERIFY(notifier_->state().user && notifier_->state().user->id == kFacilityAccount);
        QTRY_COMPARE(notifier_->state().facilityUsers.size(), 4);
        QVERIFY(unhandled_.isEmpty());
    }

    // The service forgets every login while a player is switched in: the next request is
    // refused, and a new login must work from its first request on, as the facility account.
    void loginAfterTheServiceForgotAPlayersLogin() {
        env_->storeLogin(int(kFacilityAccount));
        createNotifier();
        TestSupport::runTask(notifier_->sync());
        TestSupport::runTask(notifier_->switchUser(kPlayer));
        QTRY_VERIFY(notifier_->state().user && notifier_->state().user->id == kPlayer);

        // Every issued token is forgotten, so the next sync is refused.
        env_->server().forgetTokens();
        QVERIFY_THROWS_EXCEPTION(UnauthorizedException, TestSupport::runTask(notifier_->sync()));

        typeLogin(env_->server().demoEmail(), env_->server().demoPassword());
        // Cleared so only the new login's requests are counted.
        env_->server().clearRequests();
        TestSupport::runTask(notifier_->login());
        QCOMPARE(notifier_->state().user->id, kFacilityAccount);
        // The new login drops the player's temporary auth entirely.
        QVERIFY(!notifier_->state().temporaryAuth);
        QVERIFY(!notifier_->state().isLoggedInToTemporaryAuth());
        const AuthPtr stored = TestSupport::runTask(AppContext::auth());
        QVERIFY(stored);
        const QList<RecordedRequest> me =
            env_->server().requests(QStringLiteral("GET"), QStringLiteral("/v1/users/me"));
        // Exactly one me request, already carrying the new stored token.
        QCOMPARE(me.size(), 1);
        QCOMPARE(me.first().header("Authorization"), "Bearer " + stored->token.toLatin1());
        QTRY_COMPARE(notifier_->state().facilityUsers.size(), 4);
        QVERIFY(unhandled_.isEmpty());
    }

    void facilityLogoutRemovesTokenAndEndsUnauthorized() {
        // Ends with no user and no stored token.
        env_->storeLogin(int(kFacilityAccount));
        createNotifier();
        TestSupport::runTask(notifier_->sync());
        TestSupport::runTask(notifier_->logout());
        QVERIFY(!notifier_->state().user);
        QVERIFY(!TestSupport::runTask(AppContext::auth()));
        // The sync without a token meets 401, which goes to the central handler.
        QTRY_COMPARE(unhandled_.size(), 1);
        QVERIFY_THROWS_EXCEPTION(UnauthorizedException, std::rethrow_exception(unhandled_.first()));
    }

    void policyMarksArePerUserAndSurviveLogout() {
        createNotifier();
        notifier_->readPolicy(); // no user: nothing marked
        QVERIFY(notifier_->state().isReadPolicyAtLeastOnce.isEmpty());

        env_->storeLogin(int(kFacilityAccount));
        // After syncing, marks are kept per user id.
        TestSupport::runTask(notifier_->sync());
        QVERIFY(!notifier_->state().isReadPolicyAtLeastOnceForLoginUser());
        notifier_->readPolicy();
        QVERIFY(notifier_->state().isReadPolicyAtLeastOnceForLoginUser());

        TestSupport::runTask(notifier_->switchUser(kPlayer));
        QTRY_VERIFY(notifier_->state().user->id == kPlayer);
        QVERIFY(!notifier_->state().isReadPolicyAtLeastOnceForLoginUser());
        // The player starts unmarked, while the facility account's mark is kept under its id.
        QCOMPARE(notifier_->state().isReadPolicyAtLeastOnce.value(kFacilityAccount), true);
    }

    void approvePolicyReloadsGameListOnlyOnSuccess() {
        env_->storeLogin(int(kFacilityAccount));
        createNotifier();
        // Success sends one approval request and reloads the game list once.
        TestSupport::runTask(notifier_->approvePolicy());
        QCOMPARE(requestsTo(QStringLiteral("PUT"), QStringLiteral("/v1/users/policy-approvals")),
                 1);
        QCOMPARE(calls_.reloadGameList, 1);

        // A scripted 500 makes the next approval fail as TovalinException.
        env_->server().setScriptedAnswer(
            QStringLiteral("PUT"), QStringLiteral("/v1/users/policy-approvals"),
            ScriptedAnswer::json(
                500, {{"message", "DOWN"}, {"error_code", nullptr}, {"display_message", nullptr}}));
        QVERIFY_THROWS_EXCEPTION(TovalinException,
                                 TestSupport::runTask(notifier_->approvePolicy()));
        // A failed approval does not reload the game list.
        QCOMPARE(calls_.reloadGameList, 1);
    }

    void changeLanguageStoresReloadsAndRestartsCatalogue() {
        createNotifier();
        // Changing the language stores it, reloads the strings and restarts the catalogue.
        TestSupport::runTask(notifier_->changeLanguage(Language::JAPANESE));
        QCOMPARE(notifier_->state().language, std::optional<Language>(Language::JAPANESE));
        QCOMPARE(TestSupport::runTask(AppContext::language()),
                 std::optional<Language>(Language::JAPANESE));
        QCOMPARE(S::current().button__reload(), QStringLiteral("再読み込み"));
        QCOMPARE(calls_.restartGameList, 1);
        // The same language again still stores and restarts.
        TestSupport::runTask(notifier_->changeLanguage(Language::JAPANESE));
        QCOMPARE(calls_.restartGameList, 2);
        TestSupport::runTask(notifier_->changeLanguage(Language::ENGLISH));
        // Switching back to English reloads English strings.
        QCOMPARE(S::current().button__reload(), QStringLiteral("Reload"));
    }

    // A temporary login counts when it has a player id or a token; plan fields alone, or none at
    // all, do not.
    void temporaryLoginRule_data() {
        QTest::addColumn<std::optional<TemporaryAuth>>("temporary");
        QTest::addColumn<bool>("loggedIn");
        const AuthPtr token = ApiTestEnvironment::login(QStringLiteral("t"));
        QTest::newRow("none") << std::optional<TemporaryAuth>() << false;
        QTest::newRow("all fields absent")
            << std::optional<TemporaryAuth>(TemporaryAuth{}) << false;
        QTest::newRow("only the player id")
            << std::optional<TemporaryAuth>(TemporaryAuth{nullptr, 5, {}, {}}) << true;
        QTest::newRow("only the token")
            << std::optional<TemporaryAuth>(TemporaryAuth{token, {}, {}, {}}) << true;
        QTest::newRow("only the plan")
            << std::optional<TemporaryAuth>(TemporaryAuth{nullptr, {}, 1, true}) << false;
    }
    // Checks the rule on a bare state, without any service.
    void temporaryLoginRule() {
        QFETCH(std::optional<TemporaryAuth>, temporary);
        QFETCH(bool, loggedIn);
        LoginUserState state;
        state.temporaryAuth = temporary;
        QCOMPARE(state.isLoggedInToTemporaryAuth(), loggedIn);
    }
};

// Runs the test slots in a full application object.
QTEST_MAIN(LoginUserNotifierTest)
#include "login_user_notifier_test.moc"
