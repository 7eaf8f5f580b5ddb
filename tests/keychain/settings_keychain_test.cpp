// The settings store with its key in a real credential store: a Secret Service (gnome-keyring)
// in a private D-Bus session, started by tests/support/with_keyring.sh.

#include "data/app_storage.h"
#include "data/encrypted_store.h"
#include "data/key_file_key_provider.h"
#include "data/keychain_key_provider.h"
#include "data/secret_service_lookup.h"
#include "support/app_paths.h"
#include "support/dot_env.h"
#include "support/task_runner.h"
#include "support/user_folders.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <qt6keychain/keychain.h>

#include <memory>

using namespace std::chrono_literals;

namespace {
// What the credential store holds for `service`/`key`, read around the provider under test.
QCoro::Task<std::optional<QByteArray>> readEntry(QString service, QString key) {
    QKeychain::ReadPasswordJob job(service);
    job.setAutoDelete(false);
    job.setKey(KeychainKeyProvider::entryKey(service, key));
    auto finished = qCoro(&job, &QKeychain::Job::finished, 10s);
    job.start();
    co_await std::move(finished);
    if (job.error() != QKeychain::NoError)
        co_return std::nullopt;
    co_return job.binaryData();
}

// Stores `data` as QtKeychain's binary data, or as its text data when `asText`; `entryName` as
// given, as another program using QtKeychain would name its entry.
QCoro::Task<bool> writeRawEntry(QString service, QString entryName, QByteArray data,
                                bool asText = false) {
    QKeychain::WritePasswordJob job(service);
    job.setAutoDelete(false);
    job.setKey(entryName);
    if (asText)
        job.setTextData(QString::fromUtf8(data));
    else
        job.setBinaryData(data);
    auto finished = qCoro(&job, &QKeychain::Job::finished, 10s);
    job.start();
    co_await std::move(finished);
    co_return job.error() == QKeychain::NoError;
}

QCoro::Task<bool> writeEntry(QString service, QString key, QByteArray data, bool asText = false) {
    return writeRawEntry(service, KeychainKeyProvider::entryKey(service, key), data, asText);
}
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// While it lives, the process finds no session bus, as in a session that has none.
class BusOverride {
public:
    explicit BusOverride(bool noBus) : active_(noBus) {
        if (!active_)
            return;
        address_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        runtime_ = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    ~BusOverride() {
        if (!active_)
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
        qputenv("XDG_RUNTIME_DIR", runtime_);
    }
    BusOverride(const BusOverride&) = delete;
    BusOverride& operator=(const BusOverride&) = delete;

private:
    bool active_;
    QByteArray address_;
    QByteArray runtime_;
};
} // namespace

class SettingsKeychainTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::UserFolders> folders_;

    QString storePath() const { return folders_->path() + QStringLiteral("/data/settings.store"); }
    QString keyPath() const { return folders_->path() + QStringLiteral("/config/settings.key"); }

private slots:
    void initTestCase() {
        if (qgetenv("TOVALIN_TEST_KEYRING") != "1")
            QSKIP("needs the throwaway keyring of tests/support/with_keyring.sh; never the "
                  "user's own");
    }

    void init() { folders_ = std::make_unique<TestSupport::UserFolders>(); }
    void cleanup() {
        AppStorage::setStore(nullptr);
        dotenv().clear();
        folders_.reset();
    }

    void keyIsWrittenToAndReadFromTheCredentialStore() {
        const QString service = QStringLiteral("Tovalin/keychain-round-trip");
        const QString keyName = QStringLiteral("settings-store-key");
        const QString token = QStringLiteral("tkn-keychain-9d3e");
        {
            EncryptedStore store(
                storePath(), std::make_shared<KeychainKeyProvider>(service, keyName, keyPath()));
            TestSupport::runTask(store.write(QStringLiteral("local::key.auth"), token));
            QCOMPARE(store.keySource(), KeyProvider::Source::Keychain);
        }
        QVERIFY(!QFileInfo::exists(keyPath()));
        const auto entry = TestSupport::runTask(readEntry(service, keyName));
        QVERIFY(entry);
        QCOMPARE(entry->size(), KeyProvider::kKeySize);

        QFile raw(storePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.readAll().contains(token.toUtf8()));

        // A second instance, as after a restart, reads the key back and opens the file.
        EncryptedStore reopened(storePath(),
                                std::make_shared<KeychainKeyProvider>(service, keyName, keyPath()));
        QCOMPARE(TestSupport::runTask(reopened.read(QStringLiteral("local::key.auth"))), token);
        QCOMPARE(reopened.keySource(), KeyProvider::Source::Keychain);
        QVERIFY(!QFileInfo::exists(keyPath()));
    }

    // The start-up's direct read finds what QtKeychain stored, byte for byte, and tells a missing
    // entry from a failure.
    void directReadFindsWhatQtKeychainStored_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("key") << QByteArray::fromHex(
            "00ff10203040506070809aabbccddeeff00112233445566778899aabbccddee0f");
        QTest::newRow("text-like bytes") << QByteArray("settings-store-key-0123456789abc");
        QTest::newRow("one byte") << QByteArray(1, '\0');
    }
    void directReadFindsWhatQtKeychainStored() {
#ifdef Q_OS_WIN
        QSKIP("the direct read is of the Secret Service, which Windows does not have");
#endif
        QFETCH(QByteArray, data);
        const QString service = QStringLiteral("Tovalin/direct-read");
        const QString keyName = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(TestSupport::runTask(writeEntry(service, keyName, data)));
        const auto found = SecretServiceLookup::readBinaryEntry(service, keyName);
        QCOMPARE(found.answer, SecretServiceLookup::Answer::Found);
        QCOMPARE(found.data, data);

        const auto other = SecretServiceLookup::readBinaryEntry(service, keyName + u"-other");
        QCOMPARE(other.answer, SecretServiceLookup::Answer::NotFound);
        QVERIFY(other.data.isEmpty());
    }

    // An entry the direct read does not take (stored as text, of another size) still goes the
    // full way: the provider replaces it with a key of its own and reads that back directly.
    void entryOfAnotherKindIsReplaced() {
        const QString service = QStringLiteral("Tovalin/keychain-other-entry");
        const QString keyName = QStringLiteral("settings-store-key");
        QVERIFY(TestSupport::runTask(writeEntry(service, keyName, "not a key", true)));
        KeychainKeyProvider provider(service, keyName, keyPath());
        const KeyProvider::Key first = TestSupport::runTask(provider.obtainKey());
        QCOMPARE(first.source, KeyProvider::Source::Keychain);
        QCOMPARE(first.bytes.size(), KeyProvider::kKeySize);
#ifdef Q_OS_WIN
        // No direct read there: QtKeychain's own.
        QCOMPARE(TestSupport::runTask(readEntry(service, keyName)), std::optional(first.bytes));
#else
        QCOMPARE(SecretServiceLookup::readBinaryEntry(service, keyName).data, first.bytes);
#endif
        const KeyProvider::Key again = TestSupport::runTask(provider.obtainKey());
        QCOMPARE(again.bytes, first.bytes);
        QVERIFY(!QFileInfo::exists(keyPath()));
    }

    // A key file left by a run without credential store still opens the store once the credential
    // store answers without an entry of ours; no second key is made. Another program's entry of
    // the same name (Windows' Credential Manager knows entries by name alone) is not ours.
    void existingKeyFileIsUsedWhenTheCredentialStoreHasNoEntry() {
        const QString service = QStringLiteral("Tovalin/keychain-key-file");
        const QString keyName = QStringLiteral("settings-store-key");
        QVERIFY(TestSupport::runTask(writeRawEntry(QStringLiteral("Other/program"), keyName,
                                                   QByteArray(KeyProvider::kKeySize, 'x'))));
        {
            EncryptedStore store(storePath(), std::make_shared<KeyFileKeyProvider>(keyPath()));
            TestSupport::runTask(store.write(QStringLiteral("local::k"), QStringLiteral("v")));
        }
        EncryptedStore store(storePath(),
                             std::make_shared<KeychainKeyProvider>(service, keyName, keyPath()));
        QCOMPARE(TestSupport::runTask(store.read(QStringLiteral("local::k"))), QStringLiteral("v"));
        QCOMPARE(store.keySource(), KeyProvider::Source::KeyFile);
        QVERIFY(!TestSupport::runTask(readEntry(service, keyName)));
    }

    // A credential store that does not answer in time counts as none: the key goes to the key
    // file, and the late answer does no harm.
    void unansweredCredentialStoreCountsAsNone() {
        const QString service = QStringLiteral("Tovalin/keychain-time-out");
        KeychainKeyProvider provider(service, QStringLiteral("settings-store-key"), keyPath(), 0ms);
        const KeyProvider::Key key = TestSupport::runTask(provider.obtainKey());
        QCOMPARE(key.source, KeyProvider::Source::KeyFile);
        QFile file(keyPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), key.bytes);
        QTest::qWait(300);
        QVERIFY(!TestSupport::runTask(readEntry(service, QStringLiteral("settings-store-key"))));
    }

    // Successive starts of one user, each in its own condition: "keyring" (the credential store
    // answers), "no bus" (a session without a session bus), "late" (the credential store does not
    // answer in time). A start that cannot reach the key that wrote the store leaves the file as
    // it is and keeps its settings in memory; every start that reaches it finds all that the
    // others with it wrote. `opens` says, start by start, which reach it.
    void storeOutlivesStartsWithoutItsKey_data() {
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<bool>("entryBefore");
        QTest::addColumn<QList<bool>>("opens");
        const QString keyring = QStringLiteral("keyring");
        const QString noBus = QStringLiteral("no bus");
        const QString late = QStringLiteral("late");
        QTest::newRow("no session bus between starts with the keyring")
            << QStringList{keyring, noBus, keyring} << false << QList<bool>{true, false, true};
        QTest::newRow("no answer in time between starts with the keyring")
            << QStringList{keyring, late, keyring} << false << QList<bool>{true, false, true};
        QTest::newRow("two starts without a session bus, the second with a key file")
            << QStringList{keyring, noBus, noBus, keyring} << false
            << QList<bool>{true, false, false, true};
        QTest::newRow("store of the key file, then the keyring with an entry of its own")
            << QStringList{noBus, keyring} << true << QList<bool>{true, true};
    }

    void storeOutlivesStartsWithoutItsKey() {
        QFETCH(QStringList, starts);
        QFETCH(bool, entryBefore);
        QFETCH(QList<bool>, opens);
#ifdef Q_OS_WIN
        if (starts.contains(QStringLiteral("no bus")))
            QSKIP("the credential store of Windows needs no session bus");
#endif
        const QString service =
            u"Tovalin/keychain-starts-" + QString::fromLatin1(QTest::currentDataTag());
        const QString keyName = QStringLiteral("settings-store-key");
        if (entryBefore)
            QVERIFY(TestSupport::runTask(writeEntry(service, keyName, KeyProvider::newKey())));

        QStringList persisted; // the entries written by starts that reached the key
        for (qsizetype start = 0; start < starts.size(); ++start) {
            const QString condition = starts.at(start);
            const QString entry = u"local::start." + QString::number(start);
            const QByteArray before = readFile(storePath());
            {
                BusOverride bus(condition == QLatin1String("no bus"));
                EncryptedStore store(storePath(),
                                     std::make_shared<KeychainKeyProvider>(
                                         service, keyName, keyPath(),
                                         condition == QLatin1String("late") ? 0ms : 10000ms));
                for (const QString& earlier : std::as_const(persisted))
                    QCOMPARE(TestSupport::runTask(store.read(earlier)).has_value(),
                             opens.at(start));
                TestSupport::runTask(store.write(entry, condition));
                QCOMPARE(TestSupport::runTask(store.read(entry)), condition);
                QCOMPARE(store.inMemoryOnly(), !opens.at(start));
            }
            QVERIFY(QDir(QFileInfo(storePath()).absolutePath())
                        .entryList(QStringList{QStringLiteral("settings.store.unreadable-*")})
                        .isEmpty());
            if (opens.at(start))
                persisted << entry;
            else
                QCOMPARE(readFile(storePath()), before);
        }
        EncryptedStore last(storePath(),
                            std::make_shared<KeychainKeyProvider>(service, keyName, keyPath()));
        const QHash<QString, QString> found =
            TestSupport::runTask(last.readPrefixed(QStringLiteral("local::start.")));
        QStringList foundKeys = found.keys();
        foundKeys.sort();
        QCOMPARE(foundKeys, persisted);
    }

    // The process-wide store names its credential-store entry after the application.
    void defaultStoreKeepsItsKeyInTheCredentialStore() {
        dotenv().loadFromString(QStringLiteral("APP_ENVIRONMENT=local"));
        AppStorage::setStore(nullptr);
        TestSupport::runTask(
            AppStorage::write(QStringLiteral("key.language"), QStringLiteral("JAPANESE")));
        QCOMPARE(AppStorage::store()->keySource(), KeyProvider::Source::Keychain);
        const auto entry = TestSupport::runTask(readEntry(QStringLiteral("Tovalin/tovalin_base"),
                                                          QStringLiteral("settings-store-key")));
        QVERIFY(entry);
        QCOMPARE(entry->size(), KeyProvider::kKeySize);
        QVERIFY(!QFileInfo::exists(AppPaths::configDir() + QStringLiteral("/settings.key")));

        AppStorage::setStore(nullptr);
        QCOMPARE(TestSupport::runTask(AppStorage::read(QStringLiteral("key.language"))),
                 QStringLiteral("JAPANESE"));
    }
};

QTEST_GUILESS_MAIN(SettingsKeychainTest)
#include "settings_keychain_test.moc"
