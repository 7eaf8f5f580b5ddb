// The encrypted settings store on real files: round trips through the file, overlapping
// operations, damaged and foreign files, files that cannot be read or written, no clear text on
// disk or in the log, and a writer killed in the middle of a write.

#include "data/encrypted_store.h"
#include "data/key_file_key_provider.h"
#include "data/logger/logger.h"
#include "domain/exception/file_system_exception.h"
#include "support/fixed_keys_provider.h"
#include "support/task_runner.h"
#include "support/user_folders.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <sodium.h>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The key file's key, handed out only after a pause, so that the first operations on a store
// overlap while it loads.
class SlowKeyProvider : public KeyProvider {
public:
    explicit SlowKeyProvider(QString path) : path_(std::move(path)) {}
    QCoro::Task<Key> obtainKey() override {
        ++calls;
        co_await QCoro::sleepFor(50ms);
        co_return Key{KeyFileKeyProvider::loadOrCreate(path_), Source::KeyFile};
    }
    int calls = 0;

private:
    QString path_;
};

QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks) {
    for (auto& task : tasks)
        co_await std::move(task);
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A store file as launchers wrote it before files named their key (format 1): the header without
// a key identifier, authenticated with the rest.
QByteArray formatOneFile(const QByteArray& key, const QByteArray& json) {
    QByteArray head(EncryptedStore::kMagic, sizeof(EncryptedStore::kMagic));
    head.append(EncryptedStore::kFormatVersionWithoutKeyId);
    QByteArray nonce(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, Qt::Uninitialized);
    randombytes_buf(nonce.data(), static_cast<size_t>(nonce.size()));
    QByteArray cipher(json.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long cipherSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(cipher.data()), &cipherSize,
        reinterpret_cast<const unsigned char*>(json.constData()),
        static_cast<unsigned long long>(json.size()),
        reinterpret_cast<const unsigned char*>(head.constData()),
        static_cast<unsigned long long>(head.size()), nullptr,
        reinterpret_cast<const unsigned char*>(nonce.constData()),
        reinterpret_cast<const unsigned char*>(key.constData()));
    return head + nonce + cipher.left(static_cast<qsizetype>(cipherSize));
}

// Keys by name, as the keys one start can reach: "entry" is the credential store's.
class NamedKeys {
public:
    NamedKeys() {
        for (const QString& name :
             {QStringLiteral("entry"), QStringLiteral("file"), QStringLiteral("new")})
            keys_.insert(name, {KeyProvider::newKey(), name == QLatin1String("entry")
                                                           ? KeyProvider::Source::Keychain
                                                           : KeyProvider::Source::KeyFile});
    }
    const KeyProvider::Key& operator[](const QString& name) const {
        return keys_.find(name).value();
    }
    // A provider that reaches the keys `names`, the first the one a new store is written with.
    std::shared_ptr<TestSupport::FixedKeysProvider> reaching(const QStringList& names) const {
        std::vector<KeyProvider::Key> reached;
        for (const QString& name : names)
            reached.push_back(keys_.value(name));
        return std::make_shared<TestSupport::FixedKeysProvider>(std::move(reached));
    }

private:
    QHash<QString, KeyProvider::Key> keys_;
};

// Error entries of the console logger while it lives.
class LogCapture {
public:
    LogCapture() {
        log().setFilter([](Logger::Level) { return true; });
        log().setOutput([this](Logger::Level level, const QString& text) {
            if (level == Logger::Level::Error)
                errors << text;
        });
    }
    ~LogCapture() { resetLoggers(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList errors;
};
// Kills `process` as soon as it holds a file open in `folder` (on Linux, where /proc shows it);
// elsewhere after a random pause. True when the kill came while such a file was open.
bool killWhileWriting(QProcess& process, const QString& folder) {
#ifndef Q_OS_LINUX
    Q_UNUSED(folder);
#else
    const QString fds = u"/proc/" + QString::number(process.processId()) + u"/fd";
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        const QStringList entries =
            QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            char target[4096];
            const ssize_t length = ::readlink(QFile::encodeName(fds + u'/' + entry).constData(),
                                              target, sizeof(target));
            // The lock file beside the store is open for the whole of a change; only the
            // store's own files show a write in progress.
            const QByteArray open(target, length > 0 ? length : 0);
            if (open.startsWith(prefix) && !open.endsWith(".lock")) {
                process.kill();
                return true;
            }
        }
    }
#endif
    QTest::qWait(QRandomGenerator::global()->bounded(1, 40));
    process.kill();
    return false;
}
} // namespace

class EncryptedStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::UserFolders> folders_;

    QString storePath() const { return folders_->path() + QStringLiteral("/data/settings.store"); }
    QString keyPath() const { return folders_->path() + QStringLiteral("/config/settings.key"); }

    std::shared_ptr<EncryptedStore> openStore() const {
        return std::make_shared<EncryptedStore>(storePath(),
                                                std::make_shared<KeyFileKeyProvider>(keyPath()));
    }

    // Files next to the store that hold a moved-aside store.
    QStringList asideFiles() const {
        return QDir(QFileInfo(storePath()).absolutePath())
            .entryList(QStringList{QStringLiteral("settings.store.unreadable-*")}, QDir::Files);
    }

    // Every name in the store's folder.
    QStringList folderEntries() const {
        QStringList names =
            QDir(QFileInfo(storePath()).absolutePath())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    // QSaveFile's temporary files of the store: its name, a dot and six letters or digits.
    QStringList temporaryFiles() const {
        const QRegularExpression form(QStringLiteral("^settings\\.store\\.[A-Za-z0-9]{6}$"));
        QStringList names =
            QDir(QFileInfo(storePath()).absolutePath())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .filter(form);
        names.sort();
        return names;
    }

private slots:
    void init() { folders_ = std::make_unique<TestSupport::UserFolders>(); }
    void cleanup() {
        folders_.reset();
        resetLoggers();
    }

    void reopensWhatWasWritten() {
        const QString text = QStringLiteral("日本語 \"quoted\" \\ and\nnew line");
        {
            auto store = openStore();
            QVERIFY(!TestSupport::runTask(store->read(QStringLiteral("missing"))));
            TestSupport::runTask(store->write(QStringLiteral("local::a"), text));
            TestSupport::runTask(store->write(QStringLiteral("local::empty"), QString()));
            TestSupport::runTask(store->write(QStringLiteral("local::gone"), QStringLiteral("x")));
            TestSupport::runTask(store->remove(QStringLiteral("local::gone")));
            TestSupport::runTask(store->write(QStringLiteral("local::b"), QStringLiteral("1")));
            TestSupport::runTask(store->write(QStringLiteral("local::b"), QStringLiteral("2")));
            QCOMPARE(store->keySource(), KeyProvider::Source::KeyFile);
        }
        auto reopened = openStore();
        QCOMPARE(TestSupport::runTask(reopened->read(QStringLiteral("local::a"))), text);
        QCOMPARE(TestSupport::runTask(reopened->read(QStringLiteral("local::empty"))), QString());
        QVERIFY(TestSupport::runTask(reopened->read(QStringLiteral("local::empty"))).has_value());
        QVERIFY(!TestSupport::runTask(reopened->read(QStringLiteral("local::gone"))));
        QCOMPARE(TestSupport::runTask(reopened->read(QStringLiteral("local::b"))),
                 QStringLiteral("2"));
        QVERIFY(asideFiles().isEmpty());
    }

    // Reads, single or in a batch, come from memory while the file is the one last read or written
    // here: its bytes are not looked at again. A file replaced by another launcher is read anew.
    void readsFollowTheFile() {
        auto store = openStore();
        TestSupport::runTask(store->write(QStringLiteral("k"), QStringLiteral("v")));
        const QByteArray written = readBytes(storePath());
        const QDateTime modified = QFileInfo(storePath()).lastModified();
        const auto replaceBytes = [&](const QByteArray& bytes) {
            writeBytes(storePath(), bytes);
            QFile file(storePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        };
        replaceBytes(QByteArray(written.size(), 'x'));
        QCOMPARE(TestSupport::runTask(store->read(QStringLiteral("k"))), QStringLiteral("v"));
        replaceBytes(written);
        QVERIFY(asideFiles().isEmpty());

        auto other = openStore();
        TestSupport::runTask(other->write(QStringLiteral("other"), QStringLiteral("x")));
        QCOMPARE(TestSupport::runTask(store->read(QStringLiteral("other"))), QStringLiteral("x"));
        // A batch follows the file as a single read does.
        TestSupport::runTask(other->write(QStringLiteral("more"), QStringLiteral("y")));
        TestSupport::runTask(other->write(QStringLiteral("mode"), QStringLiteral("z")));
        const QHash<QString, QString> expected = {{QStringLiteral("more"), QStringLiteral("y")},
                                                  {QStringLiteral("mode"), QStringLiteral("z")}};
        QCOMPARE(TestSupport::runTask(store->readPrefixed(QStringLiteral("mo"))), expected);
        QVERIFY(QFile::remove(storePath()));
        QVERIFY(!TestSupport::runTask(store->read(QStringLiteral("k"))));
    }

    // Two launchers of one user: a logout in one and a language change in the other both stay.
    void instancesKeepEachOthersChanges() {
        auto first = openStore();
        auto second = openStore();
        TestSupport::runTask(first->write(QStringLiteral("auth"), QStringLiteral("t1")));
        QCOMPARE(TestSupport::runTask(second->read(QStringLiteral("auth"))), QStringLiteral("t1"));
        TestSupport::runTask(first->remove(QStringLiteral("auth")));
        TestSupport::runTask(second->write(QStringLiteral("language"), QStringLiteral("JAPANESE")));
        TestSupport::runTask(first->write(QStringLiteral("queue"), QStringLiteral("[1]")));

        auto reopened = openStore();
        QVERIFY(!TestSupport::runTask(reopened->read(QStringLiteral("auth"))));
        QCOMPARE(TestSupport::runTask(reopened->read(QStringLiteral("language"))),
                 QStringLiteral("JAPANESE"));
        QCOMPARE(TestSupport::runTask(reopened->read(QStringLiteral("queue"))),
                 QStringLiteral("[1]"));

        // Forgetting a login that another launcher has replaced meanwhile keeps the new one.
        TestSupport::runTask(first->write(QStringLiteral("auth"), QStringLiteral("t1")));
        TestSupport::runTask(second->write(QStringLiteral("auth"), QStringLiteral("t2")));
        QVERIFY(!TestSupport::runTask(
            first->removeIfEquals(QStringLiteral("auth"), QStringLiteral("t1"))));
        QCOMPARE(TestSupport::runTask(openStore()->read(QStringLiteral("auth"))),
                 QStringLiteral("t2"));
        QVERIFY(TestSupport::runTask(
            first->removeIfEquals(QStringLiteral("auth"), QStringLiteral("t2"))));
        QVERIFY(!TestSupport::runTask(openStore()->read(QStringLiteral("auth"))));
    }

    // Two processes rewriting their own entries of one store at full speed lose nothing of each
    // other's.
    void processesKeepEachOthersChanges() {
        const QString writer = QStringLiteral(TOVALIN_STORE_WRITER);
        writeBytes(keyPath(), QByteArray(KeyProvider::kKeySize, 'k'));
        constexpr int kRounds = 150;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const QString& entry : {QStringLiteral("first"), QStringLiteral("second")}) {
            auto process = std::make_unique<QProcess>();
            process->setProgram(writer);
            process->setArguments(
                {storePath(), keyPath(), QStringLiteral("64"), entry, QString::number(kRounds)});
            process->start();
            QVERIFY(process->waitForStarted());
            processes.push_back(std::move(process));
        }
        for (auto& process : processes) {
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->exitCode(), 0);
        }
        auto store = openStore();
        const QString last = QString::number(kRounds - 1);
        for (const QString& entry : {QStringLiteral("first"), QStringLiteral("second")}) {
            const auto value = TestSupport::runTask(store->read(entry));
            QVERIFY2(value, qPrintable(entry + u" was lost"));
            QVERIFY(value->startsWith(last + u':') && value->endsWith(u':' + last));
        }
        QVERIFY(asideFiles().isEmpty());
    }

    void removingAMissingKeyLeavesTheFileAlone() {
        auto store = openStore();
        QVERIFY(!TestSupport::runTask(store->read(QStringLiteral("k"))));
        TestSupport::runTask(store->remove(QStringLiteral("k")));
        QVERIFY(!QFile::exists(storePath()));
    }

    // Writes started together, before the store has even loaded, all reach the file, and the key
    // is fetched once.
    void overlappingWritesAreAllKept() {
        writeBytes(keyPath(), QByteArray(KeyProvider::kKeySize, 'k'));
        {
            auto store = openStore();
            TestSupport::runTask(store->write(QStringLiteral("earlier"), QStringLiteral("kept")));
        }
        auto provider = std::make_shared<SlowKeyProvider>(keyPath());
        auto store = std::make_shared<EncryptedStore>(storePath(), provider);
        std::vector<QCoro::Task<void>> writes;
        for (int i = 0; i < 8; ++i)
            writes.push_back(store->write(u"key" + QString::number(i), QString::number(i * i)));
        auto firstRead = store->read(QStringLiteral("earlier"));
        writes.push_back(store->remove(QStringLiteral("key3")));
        TestSupport::runTask(awaitAll(std::move(writes)));
        QCOMPARE(TestSupport::runTask(std::move(firstRead)), QStringLiteral("kept"));
        QCOMPARE(provider->calls, 1);

        auto reopened = openStore();
        for (int i = 0; i < 8; ++i) {
            const auto value = TestSupport::runTask(reopened->read(u"key" + QString::number(i)));
            if (i == 3)
                QVERIFY(!value);
            else
                QCOMPARE(value, QString::number(i * i));
        }
        QCOMPARE(TestSupport::runTask(reopened->read(QStringLiteral("earlier"))),
                 QStringLiteral("kept"));
    }

    void noClearTextOnDisk() {
        const QString token = QStringLiteral("tkn-4f2a9c-secret-value");
        auto store = openStore();
        TestSupport::runTask(
            store->write(QStringLiteral("local::key.auth"), u"{\"token\":\"" + token + u"\"}"));
        const QByteArray raw = readBytes(storePath());
        QVERIFY(!raw.isEmpty());
        QVERIFY(!raw.contains(token.toUtf8()));
        QVERIFY(!raw.contains(QByteArray::fromRawData(reinterpret_cast<const char*>(token.utf16()),
                                                      token.size() * 2)));
        QVERIFY(!raw.contains("key.auth"));
        QVERIFY(!raw.contains(QByteArray("secret").toBase64()));
        // The header names the key without holding it.
        const QByteArray key = readBytes(keyPath());
        QCOMPARE(key.size(), KeyProvider::kKeySize);
        for (const QByteArray& form : {key, key.toHex(), key.toBase64(), key.left(8)})
            QVERIFY(!raw.contains(form));
    }

    void filesAreOwnerOnly() {
#ifdef Q_OS_WIN
        QSKIP("modes are POSIX; the per-user folders' own access rules guard these files there");
#endif
        auto store = openStore();
        TestSupport::runTask(store->write(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(QFile::permissions(keyPath()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 kOwnerOnly);
        QCOMPARE(QFile::permissions(storePath()) &
                     ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 kOwnerOnly);
        QCOMPARE(QFileInfo(keyPath()).size(), KeyProvider::kKeySize);
        // Rewriting keeps the store private.
        TestSupport::runTask(store->write(QStringLiteral("k"), QStringLiteral("w")));
        QCOMPARE(QFile::permissions(storePath()) &
                     ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 kOwnerOnly);
    }

    // How a stored file gets damaged, and the offset of the byte to flip (-1: none).
    void unreadableStoreIsMovedAside_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("offset");
        QTest::newRow("format 1 of another key") << QStringLiteral("key") << -1;
        QTest::newRow("flipped magic") << QStringLiteral("flip") << 0;
        QTest::newRow("flipped format version") << QStringLiteral("flip") << 4;
        QTest::newRow("flipped nonce") << QStringLiteral("flip") << 30;
        QTest::newRow("flipped ciphertext") << QStringLiteral("flip") << 60;
        QTest::newRow("flipped tag") << QStringLiteral("flip") << -2;
        QTest::newRow("truncated") << QStringLiteral("truncate") << -1;
        QTest::newRow("empty file") << QStringLiteral("empty") << -1;
        QTest::newRow("plain JSON") << QStringLiteral("plain") << -1;
    }

    void unreadableStoreIsMovedAside() {
        QFETCH(QString, damage);
        QFETCH(int, offset);
        const QString token = QStringLiteral("tkn-moved-aside-7731");
        {
            auto store = openStore();
            TestSupport::runTask(store->write(QStringLiteral("local::key.auth"), token));
        }
        QByteArray bytes = readBytes(storePath());
        if (damage == QLatin1String("key")) {
            // A file of another key says so only from the current format on.
            bytes = formatOneFile(KeyProvider::newKey(),
                                  "{\"local::key.auth\":\"" + token.toUtf8() + "\"}");
        } else if (damage == QLatin1String("flip")) {
            const qsizetype at = offset >= 0 ? offset : bytes.size() + offset;
            bytes[at] = static_cast<char>(bytes.at(at) ^ 0x01);
        } else if (damage == QLatin1String("truncate")) {
            bytes.chop(1);
        } else if (damage == QLatin1String("empty")) {
            bytes.clear();
        } else {
            bytes = "{\"local::key.auth\":\"" + token.toUtf8() + "\"}";
        }
        writeBytes(storePath(), bytes);

        LogCapture capture;
        auto store = openStore();
        QVERIFY(!TestSupport::runTask(store->read(QStringLiteral("local::key.auth"))));

        // Nothing lost: the damaged file is kept byte for byte under a time-stamped name.
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        QVERIFY(aside.first().contains(QRegularExpression(QStringLiteral("\\d{8}-\\d{6}"))));
        const QString asidePath = QFileInfo(storePath()).absolutePath() + u'/' + aside.first();
        QCOMPARE(readBytes(asidePath), bytes);
        QVERIFY(!QFile::exists(storePath()));

        QCOMPARE(capture.errors.size(), 1);
        QVERIFY(capture.errors.first().contains(aside.first()));
        QVERIFY(!capture.errors.first().contains(token));

        // Reported to the handler set later, once, from the event loop.
        std::vector<EncryptedStore::SetAside> reported;
        store->onSetAside([&reported](const EncryptedStore::SetAside& setAside) {
            reported.push_back(setAside);
        });
        QVERIFY(reported.empty());
        QTRY_COMPARE(reported.size(), size_t(1));
        QCOMPARE(reported.front().path, asidePath);
        QVERIFY(!reported.front().reason.isEmpty());
        QVERIFY(!reported.front().reason.contains(token));

        // A fresh store starts and works.
        TestSupport::runTask(store->write(QStringLiteral("local::next"), QStringLiteral("v")));
        auto reopened = openStore();
        QCOMPARE(TestSupport::runTask(reopened->read(QStringLiteral("local::next"))),
                 QStringLiteral("v"));
        QVERIFY(!TestSupport::runTask(reopened->read(QStringLiteral("local::key.auth"))));
        QCOMPARE(asideFiles().size(), 1);
        QCOMPARE(capture.errors.size(), 1);

        // Damage found while the handler listens reaches it as it happens.
        writeBytes(storePath(), bytes + "more");
        QVERIFY(!TestSupport::runTask(store->read(QStringLiteral("local::next"))));
        QTRY_COMPARE(reported.size(), size_t(2));
        QCOMPARE(asideFiles().size(), 2);
        QVERIFY(asideFiles().contains(QFileInfo(reported.back().path).fileName()));
    }

    // The keys one start reaches, by name: "entry" (the credential store's), "file" (the key
    // file's), "new" (a key made because neither answered). A store written with a key that none
    // of them is, stays as it is: that start keeps its settings in memory, and the next start that
    // reaches the key finds every entry. One the start can open is written with the key that
    // wrote it.
    void storeOfAKeyNotAtHandIsLeftAlone_data() {
        QTest::addColumn<QString>("writtenWith");
        QTest::addColumn<QStringList>("reachable");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no credential store, key file")
            << QStringLiteral("entry") << QStringList{QStringLiteral("file")} << false;
        QTest::newRow("no credential store, new key")
            << QStringLiteral("entry") << QStringList{QStringLiteral("new")} << false;
        QTest::newRow("credential store back, store of the key file")
            << QStringLiteral("file")
            << QStringList{QStringLiteral("entry"), QStringLiteral("file")} << true;
        QTest::newRow("credential store and key file, store of the entry")
            << QStringLiteral("entry")
            << QStringList{QStringLiteral("entry"), QStringLiteral("file")} << true;
        QTest::newRow("key file first, store of the entry")
            << QStringLiteral("entry")
            << QStringList{QStringLiteral("file"), QStringLiteral("entry")} << true;
    }

    void storeOfAKeyNotAtHandIsLeftAlone() {
        QFETCH(QString, writtenWith);
        QFETCH(QStringList, reachable);
        QFETCH(bool, opens);
        const NamedKeys keys;
        const auto reaching = [&keys](const QStringList& names) { return keys.reaching(names); };
        const QString token = QStringLiteral("tkn-key-not-at-hand-3318");
        {
            EncryptedStore writer(storePath(), reaching({writtenWith}));
            TestSupport::runTask(writer.write(QStringLiteral("local::key.auth"), token));
            TestSupport::runTask(
                writer.write(QStringLiteral("local::bookmark.7"), QStringLiteral("[3]")));
        }
        const QByteArray written = readBytes(storePath());
        const QStringList folderBefore = folderEntries();

        LogCapture capture;
        EncryptedStore store(storePath(), reaching(reachable));
        std::vector<EncryptedStore::KeyMissing> missing;
        store.onKeyMissing(
            [&missing](const EncryptedStore::KeyMissing& event) { missing.push_back(event); });
        if (opens) {
            QCOMPARE(TestSupport::runTask(store.read(QStringLiteral("local::key.auth"))), token);
            TestSupport::runTask(
                store.write(QStringLiteral("local::key.language"), QStringLiteral("JAPANESE")));
            EncryptedStore again(storePath(), reaching({writtenWith}));
            QCOMPARE(TestSupport::runTask(again.read(QStringLiteral("local::key.language"))),
                     QStringLiteral("JAPANESE"));
            QCOMPARE(TestSupport::runTask(again.read(QStringLiteral("local::bookmark.7"))),
                     QStringLiteral("[3]"));
            QVERIFY(asideFiles().isEmpty());
            QVERIFY(capture.errors.isEmpty());
            QVERIFY(!store.inMemoryOnly());
            QCoreApplication::processEvents();
            QVERIFY(missing.empty());
            return;
        }

        // This start: empty, and every read and write works in memory without touching the file.
        QVERIFY(!TestSupport::runTask(store.read(QStringLiteral("local::key.auth"))));
        QVERIFY(TestSupport::runTask(store.readPrefixed(QStringLiteral("local::"))).isEmpty());
        TestSupport::runTask(
            store.write(QStringLiteral("local::key.language"), QStringLiteral("JAPANESE")));
        TestSupport::runTask(
            store.write(QStringLiteral("local::key.auth"), QStringLiteral("tkn-this-session")));
        TestSupport::runTask(store.remove(QStringLiteral("local::key.language")));
        QCOMPARE(TestSupport::runTask(store.read(QStringLiteral("local::key.auth"))),
                 QStringLiteral("tkn-this-session"));
        QVERIFY(!TestSupport::runTask(store.read(QStringLiteral("local::key.language"))));
        QVERIFY(!TestSupport::runTask(
            store.removeIfEquals(QStringLiteral("local::bookmark.7"), QStringLiteral("[3]"))));
        QCOMPARE(readBytes(storePath()), written);
        QCOMPARE(folderEntries(), folderBefore);

        // Another launcher that has the key goes on changing the file; this one still leaves it.
        {
            EncryptedStore other(storePath(), reaching({writtenWith}));
            TestSupport::runTask(
                other.write(QStringLiteral("local::bookmark.8"), QStringLiteral("[4]")));
        }
        const QByteArray changedElsewhere = readBytes(storePath());
        TestSupport::runTask(
            store.write(QStringLiteral("local::bookmark.8"), QStringLiteral("[9]")));
        QCOMPARE(TestSupport::runTask(store.read(QStringLiteral("local::bookmark.8"))),
                 QStringLiteral("[9]"));
        QCOMPARE(readBytes(storePath()), changedElsewhere);
        QCOMPARE(folderEntries(), folderBefore);
        QVERIFY(asideFiles().isEmpty());
        QVERIFY(store.inMemoryOnly());
        // Told once, from the event loop.
        QTRY_COMPARE(missing.size(), size_t(1));
        QCOMPARE(missing.front().path, storePath());
        QCoreApplication::processEvents();
        QCOMPARE(missing.size(), size_t(1));
        QCOMPARE(capture.errors.size(), 1);
        QVERIFY(!capture.errors.first().contains(token));

        // The next start that reaches the key finds everything as the launchers with it left it.
        EncryptedStore next(storePath(), reaching(reachable + QStringList{writtenWith}));
        QCOMPARE(TestSupport::runTask(next.read(QStringLiteral("local::key.auth"))), token);
        QCOMPARE(TestSupport::runTask(next.read(QStringLiteral("local::bookmark.7"))),
                 QStringLiteral("[3]"));
        QCOMPARE(TestSupport::runTask(next.read(QStringLiteral("local::bookmark.8"))),
                 QStringLiteral("[4]"));
        QVERIFY(!TestSupport::runTask(next.read(QStringLiteral("local::key.language"))));
    }

    // A store written before files named their key opens with whichever key at hand decrypts it,
    // and only when none does is it moved aside, as before. Reading leaves it as it is; the first
    // change rewrites it in the current format, still with the key that wrote it.
    void formatOneStoreOpensAsBefore_data() {
        QTest::addColumn<QString>("writtenWith");
        QTest::addColumn<QStringList>("reachable");
        QTest::addColumn<bool>("opens");
        QTest::newRow("the key at hand")
            << QStringLiteral("entry") << QStringList{QStringLiteral("entry")} << true;
        QTest::newRow("the key file beside the entry")
            << QStringLiteral("file")
            << QStringList{QStringLiteral("entry"), QStringLiteral("file")} << true;
        QTest::newRow("another key")
            << QStringLiteral("entry") << QStringList{QStringLiteral("file")} << false;
    }

    void formatOneStoreOpensAsBefore() {
        QFETCH(QString, writtenWith);
        QFETCH(QStringList, reachable);
        QFETCH(bool, opens);
        const NamedKeys keys;
        const QString token = QStringLiteral("tkn-format-one-0417");
        const QByteArray old =
            formatOneFile(keys[writtenWith].bytes,
                          "{\"local::key.auth\":\"" + token.toUtf8() + "\",\"local::n\":\"1\"}");
        QVERIFY(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
        writeBytes(storePath(), old);

        LogCapture capture;
        EncryptedStore store(storePath(), keys.reaching(reachable));
        std::vector<EncryptedStore::SetAside> setAside;
        store.onSetAside(
            [&setAside](const EncryptedStore::SetAside& event) { setAside.push_back(event); });
        const auto auth = TestSupport::runTask(store.read(QStringLiteral("local::key.auth")));
        if (!opens) {
            QVERIFY(!auth);
            const QStringList aside = asideFiles();
            QCOMPARE(aside.size(), 1);
            QCOMPARE(readBytes(QFileInfo(storePath()).absolutePath() + u'/' + aside.first()), old);
            QTRY_COMPARE(setAside.size(), size_t(1));
            QVERIFY(!store.inMemoryOnly());
            return;
        }
        QCOMPARE(auth, token);
        QCOMPARE(readBytes(storePath()), old);

        TestSupport::runTask(store.write(QStringLiteral("local::n"), QStringLiteral("2")));
        const QByteArray upgraded = readBytes(storePath());
        QCOMPARE(upgraded.at(sizeof(EncryptedStore::kMagic)), EncryptedStore::kFormatVersion);
        EncryptedStore again(storePath(), keys.reaching({writtenWith}));
        QCOMPARE(TestSupport::runTask(again.read(QStringLiteral("local::key.auth"))), token);
        QCOMPARE(TestSupport::runTask(again.read(QStringLiteral("local::n"))), QStringLiteral("2"));
        QVERIFY(asideFiles().isEmpty());
        QVERIFY(capture.errors.isEmpty());
    }

    // Two launchers start together before there is a store: one reaches only the credential
    // store, the other only a key file it creates, and writes the store first. The first learns
    // the key file's key when it finds the store and goes on with the file, not in memory.
    void storeOfAKeyThatCameLaterOpens() {
        const NamedKeys keys;
        auto firstKeys = keys.reaching({QStringLiteral("entry")});
        EncryptedStore first(storePath(), firstKeys);
        QVERIFY(!TestSupport::runTask(first.read(QStringLiteral("local::key.language"))));
        {
            EncryptedStore second(storePath(), keys.reaching({QStringLiteral("file")}));
            TestSupport::runTask(
                second.write(QStringLiteral("local::key.auth"), QStringLiteral("tkn-second")));
        }
        // The key file now exists, and the first launcher's provider finds it.
        firstKeys->keys.push_back(keys[QStringLiteral("file")]);
        TestSupport::runTask(
            first.write(QStringLiteral("local::key.language"), QStringLiteral("JAPANESE")));
        QVERIFY(!first.inMemoryOnly());
        QCOMPARE(TestSupport::runTask(first.read(QStringLiteral("local::key.auth"))),
                 QStringLiteral("tkn-second"));

        EncryptedStore later(storePath(), keys.reaching({QStringLiteral("file")}));
        QCOMPARE(TestSupport::runTask(later.read(QStringLiteral("local::key.language"))),
                 QStringLiteral("JAPANESE"));
        QCOMPARE(TestSupport::runTask(later.read(QStringLiteral("local::key.auth"))),
                 QStringLiteral("tkn-second"));
        QVERIFY(asideFiles().isEmpty());
    }

    // A store or key file that cannot be read or written fails the operation and is neither
    // replaced nor moved aside.
    void fileThatCannotBeUsedFails_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("readFails");
        QTest::newRow("store path is a folder") << QStringLiteral("store folder") << true;
        QTest::newRow("store folder is a file") << QStringLiteral("store parent") << false;
        QTest::newRow("key path is a folder") << QStringLiteral("key folder") << true;
    }

    void fileThatCannotBeUsedFails() {
        QFETCH(QString, obstacle);
        QFETCH(bool, readFails);
        QString path = storePath();
        QString failingPath = path;
        if (obstacle == QLatin1String("store folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (obstacle == QLatin1String("store parent")) {
            writeBytes(folders_->path() + QStringLiteral("/data/blocker"), "not a folder");
            path = folders_->path() + QStringLiteral("/data/blocker/settings.store");
            failingPath = path;
        } else {
            QVERIFY(QDir().mkpath(keyPath()));
            failingPath = keyPath();
        }
        LogCapture capture;
        EncryptedStore store(path, std::make_shared<KeyFileKeyProvider>(keyPath()));
        if (readFails) {
            QVERIFY_THROWS_EXCEPTION(FileSystemException,
                                     TestSupport::runTask(store.read(QStringLiteral("k"))));
        } else {
            QVERIFY(!TestSupport::runTask(store.read(QStringLiteral("k"))));
        }
        try {
            TestSupport::runTask(store.write(QStringLiteral("k"), QStringLiteral("v")));
            QFAIL("the write did not fail");
        } catch (const FileSystemException& e) {
            QCOMPARE(e.path(), failingPath);
        }
        QVERIFY(QFileInfo(path).isDir() == (obstacle == QLatin1String("store folder")));
        QVERIFY(QFileInfo(keyPath()).isDir() == (obstacle == QLatin1String("key folder")));
        QVERIFY(asideFiles().isEmpty());
        QVERIFY(capture.errors.isEmpty());
    }

    // A key file that does not hold a key is kept aside and replaced; a key file that lost its
    // owner-only mode gets it back.
    void keyFileIsRepaired() {
#ifdef Q_OS_WIN
        QSKIP("checks the key file's repaired mode, which is POSIX");
#endif
        writeBytes(keyPath(), "short");
        LogCapture capture;
        {
            auto store = openStore();
            TestSupport::runTask(store->write(QStringLiteral("k"), QStringLiteral("v")));
        }
        QCOMPARE(QFileInfo(keyPath()).size(), KeyProvider::kKeySize);
        const QStringList aside =
            QDir(QFileInfo(keyPath()).absolutePath())
                .entryList(QStringList{QStringLiteral("settings.key.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(capture.errors.size(), 1);

        QVERIFY(QFile::setPermissions(keyPath(), kOwnerOnly | QFileDevice::ReadGroup |
                                                     QFileDevice::ReadOther));
        auto reopened = openStore();
        QCOMPARE(TestSupport::runTask(reopened->read(QStringLiteral("k"))), QStringLiteral("v"));
        QCOMPARE(QFile::permissions(keyPath()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 kOwnerOnly);
    }

    void failedWriteKeepsThePreviousValue() {
        auto store = openStore();
        TestSupport::runTask(store->write(QStringLiteral("k"), QStringLiteral("old")));
        // The folder can no longer take the replacement file.
        const QString folder = QFileInfo(storePath()).absolutePath();
        QVERIFY(QDir(folder).rename(folder, folder + QStringLiteral("-moved")));
        writeBytes(folder, "now a file");
        QVERIFY_THROWS_EXCEPTION(
            FileSystemException,
            TestSupport::runTask(store->write(QStringLiteral("k"), QStringLiteral("new"))));
        // The store follows its file: once the folder is back, it holds the old value.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + QStringLiteral("-moved"), folder));
        QCOMPARE(TestSupport::runTask(store->read(QStringLiteral("k"))), QStringLiteral("old"));
    }

    // A writer killed at the commit of a change, the new store complete in its temporary file but
    // not yet renamed over the store, leaves that file behind: the next start removes it and reads
    // the store as last committed.
    void killAtCommitLeavesNoTemporaryFile() {
#ifndef TOVALIN_KILL_AT_COMMIT
        QSKIP("the writer is killed at its commit by a preloaded library (Linux only)");
#else
        TestSupport::runTask(openStore()->write(QStringLiteral("entry"), QStringLiteral("kept")));
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TOVALIN_KILL_AT_COMMIT));
        environment.insert(QStringLiteral("TOVALIN_KILL_AT_RENAME_TO"), storePath());
        writer.setProcessEnvironment(environment);
        writer.start(QStringLiteral(TOVALIN_STORE_WRITER),
                     {storePath(), keyPath(), QStringLiteral("64"), QStringLiteral("entry"),
                      QStringLiteral("3")});
        QVERIFY(writer.waitForFinished(20000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        QCOMPARE(writer.readAllStandardOutput(), QByteArray()); // no change confirmed
        QCOMPARE(temporaryFiles().size(), 1);

        auto store = openStore();
        QCOMPARE(TestSupport::runTask(store->read(QStringLiteral("entry"))),
                 QStringLiteral("kept"));
        QCOMPARE(temporaryFiles(), QStringList());
        QVERIFY(asideFiles().isEmpty());
#endif
    }

    // The temporary files of unfinished changes are removed at start, and only those: never the
    // store, its lock, a set-aside store or any other file, and not while another launcher holds
    // the lock and may be writing one.
    void leftoverTemporaryFilesAreRemoved_data() {
        QTest::addColumn<bool>("firstUseWrites");
        QTest::addColumn<bool>("lockHeldElsewhere");
        QTest::newRow("first use reads") << false << false;
        QTest::newRow("first use writes") << true << false;
        QTest::newRow("lock held by another launcher") << false << true;
    }

    void leftoverTemporaryFilesAreRemoved() {
        QFETCH(bool, firstUseWrites);
        QFETCH(bool, lockHeldElsewhere);
        TestSupport::runTask(openStore()->write(QStringLiteral("k"), QStringLiteral("kept")));
        const QByteArray storeBytes = readBytes(storePath());
        const QString folder = QFileInfo(storePath()).absolutePath();
        const QStringList leftovers = {QStringLiteral("settings.store.aB3xY9"),
                                       QStringLiteral("settings.store.ZZZZZZ"),
                                       QStringLiteral("settings.store.000000")};
        const QStringList others = {
            QStringLiteral("settings.store.unreadable-20240501-101010-123"),
            QStringLiteral("settings.store.ABCDE"),
            QStringLiteral("settings.store.ABCDEFG"),
            QStringLiteral("settings.store.AB-DEF"),
            QStringLiteral("settings.store.ABCDEF.part"),
            QStringLiteral("settings.storeXABCDEF"),
            QStringLiteral("other.store.ABCDEF"),
            QStringLiteral("settings.key.ABCDEF"),
        };
        for (const QString& name : leftovers + others)
            writeBytes(folder + u'/' + name, "partial " + name.toUtf8());
        // A folder of that form is nothing the store wrote.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("settings.store.QWERTY")));

        std::optional<QLockFile> otherLauncher;
        if (lockHeldElsewhere) {
            otherLauncher.emplace(EncryptedStore::lockFilePath(storePath()));
            QVERIFY(otherLauncher->tryLock(0));
        }
        auto store = openStore();
        if (firstUseWrites)
            TestSupport::runTask(store->write(QStringLiteral("other"), QStringLiteral("v")));
        else
            QCOMPARE(TestSupport::runTask(store->read(QStringLiteral("k"))),
                     QStringLiteral("kept"));

        QStringList expected{QStringLiteral("settings.store.QWERTY")};
        if (lockHeldElsewhere)
            expected += leftovers;
        expected.sort();
        QCOMPARE(temporaryFiles(), expected);
        for (const QString& name : others)
            QCOMPARE(readBytes(folder + u'/' + name), "partial " + name.toUtf8());
        QVERIFY(QFileInfo(folder + QStringLiteral("/settings.store.QWERTY")).isDir());
        if (!firstUseWrites)
            QCOMPARE(readBytes(storePath()), storeBytes);
        QCOMPARE(TestSupport::runTask(openStore()->read(QStringLiteral("k"))),
                 QStringLiteral("kept"));

        if (lockHeldElsewhere) {
            QVERIFY(QFile::exists(EncryptedStore::lockFilePath(storePath())));
            otherLauncher->unlock();
            // The next start finds the lock free.
            QVERIFY(TestSupport::runTask(openStore()->read(QStringLiteral("k"))));
            QCOMPARE(temporaryFiles(), QStringList{QStringLiteral("settings.store.QWERTY")});
        }
    }

    // A writer killed while it has a file open in the store's folder, that is in the middle of
    // writing the store, leaves a complete store every time: the last write it confirmed, or the
    // one it was doing.
    void killDuringWriteLeavesACompleteStore() {
#ifdef Q_OS_WIN
        QSKIP("under Wine the writer's confirmations reach the test only once it has ended, so "
              "no kill can be timed into a write");
#endif
        const QString writer = QStringLiteral(TOVALIN_STORE_WRITER);
        QVERIFY(QFileInfo::exists(writer));
        const QString storeDir = QFileInfo(storePath()).absolutePath();
        int killedMidWrite = 0;
        for (int round = 0; round < 8; ++round) {
            QProcess process;
            process.setProgram(writer);
            process.setArguments({storePath(), keyPath(), QString::number(512 * 1024)});
            process.start();
            QVERIFY(process.waitForStarted());
            QByteArray output;
            QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).contains('\n'),
                                     20000);
            if (killWhileWriting(process, storeDir))
                ++killedMidWrite;
            QVERIFY(process.waitForFinished());
            output += process.readAllStandardOutput();
            const qint64 confirmed = output.trimmed().split('\n').last().toLongLong();

            LogCapture capture;
            auto store = openStore();
            const auto entry = TestSupport::runTask(store->read(QStringLiteral("entry")));
            QVERIFY2(entry, "the store lost its entry");
            const QStringList parts = entry->split(u':');
            QCOMPARE(parts.size(), 3);
            QCOMPARE(parts.first(), parts.last());
            const qint64 written = parts.first().toLongLong();
            QVERIFY2(
                written == confirmed || written == confirmed + 1,
                qPrintable(QStringLiteral("confirmed %1, stored %2").arg(confirmed).arg(written)));
            QVERIFY(capture.errors.isEmpty());
            QVERIFY(asideFiles().isEmpty());
        }
#ifdef Q_OS_LINUX
        QVERIFY2(killedMidWrite > 0, "no kill landed in the middle of a write");
#endif
    }
};

QTEST_GUILESS_MAIN(EncryptedStoreTest)
#include "encrypted_store_test.moc"
