// AppStorage over a real encrypted store: keys behind the environment's prefix, environments that
// are rejected before the store is touched, and writes of an absent value.

#include "app/data/counting_key_provider.h"
#include "data/app_phase.h"
#include "data/app_storage.h"
#include "data/encrypted_store.h"
#include "domain/constant/environment.h"
#include "support/dot_env.h"
#include "support/task_runner.h"
#include "support/temporary_store.h"

#include <QFile>
#include <QTest>

#include <memory>

// Runs AppStorage against a temporary encrypted store in the local environment by default;
// provider_ counts key requests, so a test can show that a failure came before the store was
// touched.
class AppStorageTest : public QObject {
    Q_OBJECT

    std::shared_ptr<CountingKeyProvider> provider_;
    // Its factory keeps each provider it makes in provider_.
    std::unique_ptr<TestSupport::TemporaryStore> settings_;

    QString storePath() const { return settings_->storePath(); }
    QString keyPath() const { return settings_->keyPath(); }

    // The given line follows a fixed API_BASE_URL line, so even the row without APP_ENVIRONMENT
    // leaves a loaded configuration, and fails with EnvironmentException rather than
    // NotInitializedError.
    static void useEnvironment(const QString& line) {
        dotenv().loadFromString(QStringLiteral("API_BASE_URL=http://127.0.0.1:9\n") + line);
    }

    // A second store on the same files, to see what reached the disk.
    std::optional<QString> readFromDisk(const QString& storedKey) const {
        // A plain KeyFileKeyProvider on the same key file, so reopening adds nothing to
        // provider_->calls; reading with the full stored key shows the prefix as written to the
        // file.
        EncryptedStore reopened(storePath(), std::make_shared<KeyFileKeyProvider>(keyPath()));
        return TestSupport::runTask(reopened.read(storedKey));
    }

private slots:
    // Local by default, so bare keys written in a test land under local:: on disk.
    void init() {
        settings_ = std::make_unique<TestSupport::TemporaryStore>([this](const QString& keyPath) {
            return provider_ = std::make_shared<CountingKeyProvider>(keyPath);
        });
        useEnvironment(QStringLiteral("APP_ENVIRONMENT=local"));
    }

    void cleanup() {
        settings_.reset();
        dotenv().clear();
    }

    // Only the three exact lower-case names are accepted; capital letters, blanks, empty text and
    // text already in prefix form are all rejected.
    void environmentFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Environment>>("expected");
        QTest::newRow("local") << QStringLiteral("local") << std::optional(Environment::Local);
        QTest::newRow("staging") << QStringLiteral("staging")
                                 << std::optional(Environment::Staging);
        QTest::newRow("production")
            << QStringLiteral("production") << std::optional(Environment::Production);
        QTest::newRow("capital P") << QStringLiteral("Production") << std::optional<Environment>();
        QTest::newRow("upper case") << QStringLiteral("LOCAL") << std::optional<Environment>();
        QTest::newRow("leading blank") << QStringLiteral(" local") << std::optional<Environment>();
        QTest::newRow("trailing blank")
            << QStringLiteral("staging ") << std::optional<Environment>();
        QTest::newRow("empty") << QString() << std::optional<Environment>();
        QTest::newRow("prefix form") << QStringLiteral("local::") << std::optional<Environment>();
    }

    void environmentFromText() {
        QFETCH(QString, text);
        QFETCH(std::optional<Environment>, expected);
        // For an accepted name, textValue gives back the same text and storagePrefix appends two
        // colons, so staging becomes staging::.
        if (expected) {
            QCOMPARE(EnvironmentExtension::from(text), *expected);
            QCOMPARE(EnvironmentExtension::textValue(*expected), text);
            QCOMPARE(EnvironmentExtension::storagePrefix(*expected), text + u"::");
            return;
        }
        // A rejected text throws EnvironmentException carrying that text, and the message shows it
        // between double quotes, so a leading or trailing blank stays visible.
        try {
            EnvironmentExtension::from(text);
            QFAIL("the text was accepted");
        } catch (const EnvironmentException& e) {
            QCOMPARE(e.text(), std::optional(text));
            QVERIFY(QString::fromUtf8(e.what()).contains(u'"' + text + u'"'));
        }
    }

    void keysAreStoredBehindTheEnvironmentPrefix_data() {
        QTest::addColumn<QString>("environment");
        QTest::newRow("local") << QStringLiteral("local");
        QTest::newRow("staging") << QStringLiteral("staging");
        QTest::newRow("production") << QStringLiteral("production");
    }

    // The bare key finds nothing on disk; the entry sits only under the environment's prefix, and
    // storageKey builds the same prefixed key without touching the store.
    void keysAreStoredBehindTheEnvironmentPrefix() {
        QFETCH(QString, environment);
        useEnvironment(u"APP_ENVIRONMENT=" + environment);
        TestSupport::runTask(
            AppStorage::write(QStringLiteral("key.language"), QStringLiteral("JAPANESE")));
        QCOMPARE(readFromDisk(environment + u"::key.language"), QStringLiteral("JAPANESE"));
        QVERIFY(!readFromDisk(QStringLiteral("key.language")));
        QCOMPARE(AppStorage::storageKey(QStringLiteral("bookmark.7")),
                 environment + u"::bookmark.7");
    }

    // The environment is read anew for every key, so one process can reach both sets of entries
    // and they never mix.
    void environmentsKeepTheirOwnEntries() {
        const QString key = QStringLiteral("saved_game_binary.12");
        TestSupport::runTask(AppStorage::write(key, QStringLiteral("local value")));
        useEnvironment(QStringLiteral("APP_ENVIRONMENT=production"));
        // Production sees nothing of the value written under local.
        QVERIFY(!TestSupport::runTask(AppStorage::read(key)));
        // Writing production's own value to the same bare key leaves local's untouched.
        TestSupport::runTask(AppStorage::write(key, QStringLiteral("production value")));
        useEnvironment(QStringLiteral("APP_ENVIRONMENT=local"));
        QCOMPARE(TestSupport::runTask(AppStorage::read(key)), QStringLiteral("local value"));
        // Removing the local entry leaves production's entry under the same bare key.
        TestSupport::runTask(AppStorage::write(key, std::nullopt));
        useEnvironment(QStringLiteral("APP_ENVIRONMENT=production"));
        QCOMPARE(TestSupport::runTask(AppStorage::read(key)), QStringLiteral("production value"));
        // A family of entries is read from the running environment and answered by the keys as
        // given to read.
        TestSupport::runTask(AppStorage::write(QStringLiteral("bookmark.3"), QStringLiteral("b")));
        // Only production's saved_game entry answers, under its bare key: bookmark.3 lies outside
        // the prefix, and local entries belong to the other environment.
        const QHash<QString, QString> expected = {{key, QStringLiteral("production value")}};
        QCOMPARE(TestSupport::runTask(AppStorage::readPrefixed(QStringLiteral("saved_game"))),
                 expected);

        // On disk the local entry is gone and production's remains under its own prefix.
        QVERIFY(!readFromDisk(u"local::" + key));
        QCOMPARE(readFromDisk(u"production::" + key), QStringLiteral("production value"));
    }

    // Each row's configuration is loaded, but its environment text is rejected or absent.
    void badEnvironmentFailsBeforeTheStore_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("capital P") << QStringLiteral("APP_ENVIRONMENT=Production");
        QTest::newRow("trailing blank in quotes") << QStringLiteral("APP_ENVIRONMENT=\"local \"");
        QTest::newRow("empty") << QStringLiteral("APP_ENVIRONMENT=");
        QTest::newRow("missing") << QStringLiteral("OTHER=local");
    }

    void badEnvironmentFailsBeforeTheStore() {
        QFETCH(QString, line);
        useEnvironment(line);
        const QString key = QStringLiteral("key.language");
        // Every entry point of AppStorage, and AppPhase's environment itself, throws
        // EnvironmentException; zero key requests and no store file show none of them reached the
        // store.
        QVERIFY_THROWS_EXCEPTION(EnvironmentException, TestSupport::runTask(AppStorage::read(key)));
        QVERIFY_THROWS_EXCEPTION(EnvironmentException,
                                 TestSupport::runTask(AppStorage::readPrefixed(key)));
        QVERIFY_THROWS_EXCEPTION(EnvironmentException, TestSupport::runTask(AppStorage::write(
                                                           key, QStringLiteral("ENGLISH"))));
        QVERIFY_THROWS_EXCEPTION(EnvironmentException,
                                 TestSupport::runTask(AppStorage::write(key, std::nullopt)));
        QVERIFY_THROWS_EXCEPTION(EnvironmentException, AppPhase::instance().environment());
        QCOMPARE(provider_->calls, 0);
        QVERIFY(!QFile::exists(storePath()));
    }

    // With no configuration loaded at all the failure is NotInitializedError instead, again before
    // the key or the file is used.
    void unloadedConfigurationFailsBeforeTheStore() {
        dotenv().clear();
        const QString key = QStringLiteral("key.auth");
        QVERIFY_THROWS_EXCEPTION(NotInitializedError, TestSupport::runTask(AppStorage::read(key)));
        QVERIFY_THROWS_EXCEPTION(
            NotInitializedError,
            TestSupport::runTask(AppStorage::write(key, QStringLiteral("{\"token\":\"t\"}"))));
        QCOMPARE(provider_->calls, 0);
        QVERIFY(!QFile::exists(storePath()));
    }

    void writingNothingRemovesTheEntry() {
        const QString key = QStringLiteral("key.language");
        // Written and read back first, so the removal that follows has an entry to remove.
        TestSupport::runTask(AppStorage::write(key, QStringLiteral("ENGLISH")));
        QCOMPARE(TestSupport::runTask(AppStorage::read(key)), QStringLiteral("ENGLISH"));
        TestSupport::runTask(AppStorage::write(key, std::nullopt));
        QVERIFY(!TestSupport::runTask(AppStorage::read(key)));
        // Reopening the file shows the removal reached the disk, not only this store's memory.
        QVERIFY(!readFromDisk(QStringLiteral("local::key.language")));
        // Removing what is not there is no failure.
        TestSupport::runTask(AppStorage::write(key, std::nullopt));
        QVERIFY(!TestSupport::runTask(AppStorage::read(key)));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(AppStorageTest)
#include "app_storage_test.moc"
