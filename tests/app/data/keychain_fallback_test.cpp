// The credential-store key provider on a machine where no credential store answers: the key
// goes to an owner-only key file, with one console warning per process. The session bus points
// nowhere, so the machine's own keyring is never reached.

#include "data/app_storage.h"
#include "data/encrypted_store.h"
#include "data/keychain_key_provider.h"
#include "support/app_paths.h"
#include "support/dot_env.h"
#include "support/task_runner.h"
#include "support/user_folders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Every warning captured since initTestCase installed the handler, kept in a function-local static
// so the plain function captureWarnings can reach it; nothing clears it, so it accumulates across
// all test functions in the process.
QStringList& warnings() {
    static QStringList messages;
    return messages;
}

// Keeps only QtWarningMsg texts; other message types are dropped and nothing is passed on to the
// previous handler while this one is installed.
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg)
        warnings() << message;
}

// Counting these lets the tests check that the fallback warning appears once per process, however
// many providers are built.
QStringList storeWarnings() {
    return warnings().filter(QStringLiteral("No credential store"));
}
} // namespace

class KeychainFallbackTest : public QObject {
    Q_OBJECT

    QTemporaryDir noBus_;
    // Restored in cleanupTestCase so the capture ends with the test case.
    QtMessageHandler previousHandler_ = nullptr;

private slots:
    // Points the session bus at a socket path inside an empty temporary folder, so every
    // connection attempt fails instead of reaching the machine's own bus; this has to be in place
    // before any provider is built in the test functions below.
    void initTestCase() {
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(noBus_.path()) + "/no-bus");
        previousHandler_ = qInstallMessageHandler(captureWarnings);
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler_); }

    void keyGoesToAnOwnerOnlyKeyFile() {
        TestSupport::UserFolders folders;
        const QString keyFile = folders.path() + QStringLiteral("/config/store.key");
        const QString service = QStringLiteral("Tovalin/tovalin_base");
        QElapsedTimer clock;
        // The timer covers both construction and obtainKey, so the 5000 ms bound measures the
        // whole fallback path.
        clock.start();
        KeychainKeyProvider first(service, QStringLiteral("settings-store-key"), keyFile);
        const KeyProvider::Key key = TestSupport::runTask(first.obtainKey());
        QVERIFY2(clock.elapsed() < 5000, "an absent credential store must not hold up the start");
        QCOMPARE(key.source, KeyProvider::Source::KeyFile);
        QCOMPARE(key.bytes.size(), KeyProvider::kKeySize);
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), key.bytes);
        // Clears the ReadUser and WriteUser bits, which Qt reports for the current user, and
        // requires what remains to be exactly owner read and write, so group and others have no
        // access.
        QCOMPARE(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // Another provider, as after a restart, finds the same key; the warning is not repeated.
        KeychainKeyProvider second(service, QStringLiteral("settings-store-key"), keyFile);
        const KeyProvider::Key again = TestSupport::runTask(second.obtainKey());
        QCOMPARE(again.source, KeyProvider::Source::KeyFile);
        QCOMPARE(again.bytes, key.bytes);

        // Two providers ran, yet exactly one matching warning was captured, and it names the key
        // file's path.
        const QStringList shown = storeWarnings();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().contains(keyFile));
        // No captured warning may carry the key, neither as hex nor as base64.
        for (const QString& message : std::as_const(warnings())) {
            QVERIFY(!message.contains(QString::fromLatin1(key.bytes.toHex())));
            QVERIFY(!message.contains(QString::fromLatin1(key.bytes.toBase64())));
        }
    }

    // An address in the environment counts as a bus even if nothing listens there; with no
    // address, a file named "bus" in XDG_RUNTIME_DIR counts; with neither, there is none.
    void sessionBusFound_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("busSocket");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("address given") << QByteArray("unix:path=/nowhere") << false << true;
        QTest::newRow("bus socket in the runtime folder") << QByteArray() << true << true;
        QTest::newRow("neither") << QByteArray() << false << false;
    }

    void sessionBusFound() {
        QFETCH(QByteArray, address);
        QFETCH(bool, busSocket);
        QFETCH(bool, reachable);
        const QByteArray oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir runtime;
        // Only the file's existence is checked, so an empty regular file stands in for the socket.
        if (busSocket) {
            QFile socket(runtime.path() + QStringLiteral("/bus"));
            QVERIFY(socket.open(QIODevice::WriteOnly));
        }
        // In the last two rows this sets an empty address, which is expected to count as no
        // address.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const bool found = KeychainKeyProvider::sessionBusReachable();

        // Without a bus the key file serves at once.
        TestSupport::UserFolders folders;
        const QString keyFile = folders.path() + QStringLiteral("/config/store.key");
        // Even in the "address given" row nothing listens at /nowhere, so the key still has to
        // come from the key file.
        KeychainKeyProvider provider(QStringLiteral("Tovalin/tovalin_base"),
                                     QStringLiteral("settings-store-key"), keyFile);
        const KeyProvider::Key key = TestSupport::runTask(provider.obtainKey());

        // Restored before the comparisons, because a failing QCOMPARE returns from the function
        // and would leave the changed variables for later tests.
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        QCOMPARE(found, reachable);
        QCOMPARE(key.source, KeyProvider::Source::KeyFile);
    }

    // The process-wide store lives in the per-user folders and works without a credential store.
    void defaultStoreUsesTheUserFolders() {
        TestSupport::UserFolders folders;
        // Drops the process-wide store so the write below goes to a default store built under the
        // user folders just set up.
        AppStorage::setStore(nullptr);
        dotenv().loadFromString(QStringLiteral("APP_ENVIRONMENT=local"));
        const QString token = QStringLiteral("tkn-default-store-5521");
        TestSupport::runTask(
            AppStorage::write(QStringLiteral("key.auth"), u"{\"token\":\"" + token + u"\"}"));
        QCOMPARE(AppStorage::store()->keySource(), KeyProvider::Source::KeyFile);

        const QString storeFile = AppPaths::appDataDir() + QStringLiteral("/settings.store");
        QCOMPARE(AppStorage::store()->filePath(), storeFile);
        QVERIFY(storeFile.startsWith(folders.path()));
        QFile raw(storeFile);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // The token must not appear in plain text in the store file.
        QVERIFY(!raw.readAll().contains(token.toUtf8()));
        // The default store keeps its key in configDir as settings.key.
        QVERIFY(QFileInfo::exists(AppPaths::configDir() + QStringLiteral("/settings.key")));

        // Dropping the store again makes the read go through a newly built store, so the value
        // must come back from the file and the key file.
        AppStorage::setStore(nullptr);
        QCOMPARE(TestSupport::runTask(AppStorage::read(QStringLiteral("key.auth"))),
                 QString(u"{\"token\":\"" + token + u"\"}"));
        // Leaves no process-wide store behind for later tests.
        AppStorage::setStore(nullptr);
        dotenv().clear();
        // At most one, since an earlier test in this process may already have shown the warning
        // and it is not repeated.
        QVERIFY(storeWarnings().size() <= 1);
    }
};

QTEST_GUILESS_MAIN(KeychainFallbackTest)
#include "keychain_fallback_test.moc"
