// AppContext over a real encrypted store: the stored and the temporary login, the stored language
// and a language change that loads its catalogue.

#include "app/data/counting_key_provider.h"
#include "data/app_context.h"
#include "data/app_storage.h"
#include "domain/constant/environment.h"
#include "domain/exception/type_failure.h"
#include "l10n/s.h"
#include "support/dot_env.h"
#include "support/task_runner.h"
#include "support/temporary_store.h"

#include <QTest>

#include <memory>

// Runs AppContext against a temporary encrypted store: init builds a fresh store and picks staging
// before each test, and cleanup resets AppContext, drops the store, clears the configuration and
// resets S, so no login, language or loaded locale carries over to the next test.
class AppContextTest : public QObject {
    Q_OBJECT

    std::shared_ptr<CountingKeyProvider> provider_;
    // Built in init with a factory that also keeps each provider it makes in provider_, so a test
    // can read how often the store asked for its key.
    std::unique_ptr<TestSupport::TemporaryStore> settings_;

    // Tests switch the environment midway; the stored keys checked here carry it as a prefix, so
    // staging gives staging::key.auth.
    static void useEnvironment(const QString& environment) {
        dotenv().loadFromString(u"APP_ENVIRONMENT=" + environment);
    }

    // Several checks compare AuthPtr values with QCOMPARE, which compares the pointers, so they
    // pass only when the very same Auth object comes back.
    static AuthPtr login(const QString& token) { return std::make_shared<const Auth>(Auth{token}); }

private slots:
    void initTestCase() { TestSupport::useBuildAssets(); }

    void init() {
        settings_ = std::make_unique<TestSupport::TemporaryStore>([this](const QString& keyPath) {
            return provider_ = std::make_shared<CountingKeyProvider>(keyPath);
        });
        useEnvironment(QStringLiteral("staging"));
    }

    // Resetting S matters to failedLanguageChangeLoadsNothing, which expects no locale loaded,
    // whatever an earlier test loaded.
    void cleanup() {
        AppContext::resetForTesting();
        settings_.reset();
        dotenv().clear();
        S::resetForTesting();
    }

    void storedLoginRoundTrip() {
        // With nothing stored, auth yields an empty pointer rather than throwing.
        QVERIFY(!TestSupport::runTask(AppContext::auth()));
        TestSupport::runTask(AppContext::setAuth(login(QStringLiteral("facility-token"))));
        // Reads the store directly, past AppContext, to see the exact key and JSON text setAuth
        // wrote.
        QCOMPARE(TestSupport::runTask(settings_->store().read(QStringLiteral("staging::key.auth"))),
                 QStringLiteral("{\"token\":\"facility-token\"}"));
        const AuthPtr stored = TestSupport::runTask(AppContext::auth());
        QVERIFY(stored);
        QCOMPARE(stored->token, QStringLiteral("facility-token"));

        // Setting a null login removes the entry: the raw read that follows finds no entry at all,
        // not a stored null.
        TestSupport::runTask(AppContext::setAuth(nullptr));
        QVERIFY(!TestSupport::runTask(AppContext::auth()));
        QVERIFY(
            !TestSupport::runTask(settings_->store().read(QStringLiteral("staging::key.auth"))));
    }

    // The player's login wins over the stored one and is never stored; clearing it brings back
    // the stored one.
    void temporaryLoginWins() {
        // A stored login first, so clearing the temporary one later has something to fall back to.
        TestSupport::runTask(AppContext::setAuth(login(QStringLiteral("facility-token"))));
        const AuthPtr player = login(QStringLiteral("player-token"));
        AppContext::setTemporaryAuth(player);
        // The player's object itself comes back, not one rebuilt from the store.
        QCOMPARE(TestSupport::runTask(AppContext::auth()), player);
        QCOMPARE(AppContext::temporaryAuth(), player);
        // The store still holds the facility login: setting the temporary one wrote nothing.
        QCOMPARE(TestSupport::runTask(settings_->store().read(QStringLiteral("staging::key.auth"))),
                 QStringLiteral("{\"token\":\"facility-token\"}"));

        // No store access while the player's login is set: even a broken environment does not
        // matter.
        useEnvironment(QStringLiteral("Production"));
        QCOMPARE(TestSupport::runTask(AppContext::auth()), player);
        // Back to staging so the fallback read after clearing finds the stored login.
        useEnvironment(QStringLiteral("staging"));

        AppContext::setTemporaryAuth(nullptr);
        const AuthPtr current = TestSupport::runTask(AppContext::auth());
        QVERIFY(current);
        QCOMPARE(current->token, QStringLiteral("facility-token"));
        QVERIFY(!AppContext::temporaryAuth());
    }

    // Each row is text that can sit under key.auth but is not an object with a string token; the
    // empty row writes an empty but present entry, not an absent one.
    void malformedStoredLoginFails_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << QStringLiteral("token=abc");
        QTest::newRow("empty text") << QString();
        QTest::newRow("array") << QStringLiteral("[\"abc\"]");
        QTest::newRow("string") << QStringLiteral("\"abc\"");
        QTest::newRow("no token") << QStringLiteral("{}");
        QTest::newRow("number token") << QStringLiteral("{\"token\":12}");
        QTest::newRow("null token") << QStringLiteral("{\"token\":null}");
    }

    void malformedStoredLoginFails() {
        QFETCH(QString, stored);
        // Written through AppStorage so the key gets the same staging prefix AppContext reads
        // from.
        TestSupport::runTask(AppStorage::write(QStringLiteral("key.auth"), stored));
        // A malformed entry fails with TypeFailure instead of reading as no login.
        QVERIFY_THROWS_EXCEPTION(TypeFailure, TestSupport::runTask(AppContext::auth()));
    }

    // Production with a capital P is not an accepted environment, so reading and writing the login
    // both fail; with the configuration cleared the failure becomes NotInitializedError; zero key
    // requests show none of these reached the store.
    void badEnvironmentFailsLoginAccess() {
        useEnvironment(QStringLiteral("Production"));
        QVERIFY_THROWS_EXCEPTION(EnvironmentException, TestSupport::runTask(AppContext::auth()));
        QVERIFY_THROWS_EXCEPTION(EnvironmentException, TestSupport::runTask(AppContext::setAuth(
                                                           login(QStringLiteral("t")))));
        dotenv().clear();
        QVERIFY_THROWS_EXCEPTION(NotInitializedError, TestSupport::runTask(AppContext::auth()));
        QCOMPARE(provider_->calls, 0);
    }

    // Only the exact upper-case names give a language; blanks, lower case, a locale code or empty
    // text read as no language rather than as a failure, and an empty optional means no entry is
    // stored.
    void storedLanguage_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<std::optional<Language>>("expected");
        QTest::newRow("nothing stored") << std::optional<QString>() << std::optional<Language>();
        QTest::newRow("JAPANESE") << std::optional(QStringLiteral("JAPANESE"))
                                  << std::optional(Language::JAPANESE);
        QTest::newRow("ENGLISH") << std::optional(QStringLiteral("ENGLISH"))
                                 << std::optional(Language::ENGLISH);
        QTest::newRow("trailing blank")
            << std::optional(QStringLiteral("JAPANESE ")) << std::optional<Language>();
        QTest::newRow("leading blank")
            << std::optional(QStringLiteral(" ENGLISH")) << std::optional<Language>();
        QTest::newRow("lower case")
            << std::optional(QStringLiteral("japanese")) << std::optional<Language>();
        QTest::newRow("locale code")
            << std::optional(QStringLiteral("ja")) << std::optional<Language>();
        QTest::newRow("empty") << std::optional(QString()) << std::optional<Language>();
    }

    void storedLanguage() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(std::optional<Language>, expected);
        // An empty optional removes the entry, so that row reads from a store without one.
        TestSupport::runTask(AppStorage::write(QStringLiteral("key.language"), stored));
        QCOMPARE(TestSupport::runTask(AppContext::language()), expected);
    }

    // Each language with the text it is stored as and the locale name S reports once its catalogue
    // is loaded.
    void languageChangeIsStoredAndLoaded_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locale");
        QTest::newRow("JAPANESE") << Language::JAPANESE << QStringLiteral("JAPANESE")
                                  << QStringLiteral("ja");
        QTest::newRow("ENGLISH") << Language::ENGLISH << QStringLiteral("ENGLISH")
                                 << QStringLiteral("en");
    }

    void languageChangeIsStoredAndLoaded() {
        QFETCH(Language, language);
        QFETCH(QString, name);
        QFETCH(QString, locale);
        // One call both stores the language's name under the prefixed key and loads its catalogue,
        // as the checks that follow see.
        TestSupport::runTask(AppContext::setLanguage(language));
        QCOMPARE(
            TestSupport::runTask(settings_->store().read(QStringLiteral("staging::key.language"))),
            name);
        QCOMPARE(TestSupport::runTask(AppContext::language()), std::optional(language));
        QCOMPARE(S::currentLocaleName(), locale);
    }

    // A language that cannot be stored is not loaded either.
    void failedLanguageChangeLoadsNothing() {
        useEnvironment(QStringLiteral("Production"));
        QVERIFY_THROWS_EXCEPTION(EnvironmentException,
                                 TestSupport::runTask(AppContext::setLanguage(Language::JAPANESE)));
        // S was reset by the previous cleanup, so an empty locale name shows that the throwing
        // setLanguage loaded no catalogue.
        QCOMPARE(S::currentLocaleName(), QString());
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(AppContextTest)
#include "app_context_test.moc"
