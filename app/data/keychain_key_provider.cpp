#include "data/keychain_key_provider.h"

#include "data/key_file_key_provider.h"
#include "data/logger/logger.h"
#include "data/secret_service_lookup.h"
#include "domain/exception/file_system_exception.h"
#include "support/app_paths.h"
#include "support/signal_wait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {
struct Outcome {
    // None when the job gave no answer in time.
    std::optional<QKeychain::Error> error;
    QString errorString;
    QByteArray data; // what a read job found
};

// A job that times out is left to delete itself, as it may still answer later.
QCoro::Task<Outcome> run(QKeychain::Job* job, std::chrono::milliseconds timeout) {
    job->setAutoDelete(false);
    // The task starts at once and connects before the job can finish.
    auto finished = Async::waitForSignal(job, &QKeychain::Job::finished, timeout);
    job->start();
    if (!co_await std::move(finished)) {
        job->setAutoDelete(true);
        co_return Outcome{std::nullopt, QStringLiteral("no answer in time"), {}};
    }
    Outcome outcome{job->error(), job->errorString(), {}};
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
        outcome.data = read->binaryData();
    job->deleteLater();
    co_return outcome;
}

// The direct Secret Service read on a thread of its own, so the UI thread goes on meanwhile. The
// thread is detached: one that gets no answer in time must not hold up the end of the process.
QCoro::Task<std::optional<SecretServiceLookup::Result>>
readDirectly(QString service, QString key, std::chrono::milliseconds timeout) {
    using SecretServiceLookup::Result;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    std::thread([promise, service = std::move(service), key = std::move(key)] {
        promise->addResult(SecretServiceLookup::readBinaryEntry(service, key));
        promise->finish();
    }).detach();
    QFutureWatcher<Result> watcher;
    auto finished = Async::waitForSignal(&watcher, &QFutureWatcher<Result>::finished, timeout);
    watcher.setFuture(future);
    if (!co_await std::move(finished))
        co_return std::nullopt;
    co_return future.result();
}

void warnOnce(const QString& keyFilePath, const QString& reason) {
    static std::atomic<bool> warned{false};
    if (warned.exchange(true))
        return;
    qWarning("No credential store is available (%s); the settings store key is kept in %s",
             qUtf8Printable(reason), qUtf8Printable(keyFilePath));
}
} // namespace

KeychainKeyProvider::KeychainKeyProvider(QString service, QString keyName, QString keyFilePath,
                                         std::chrono::milliseconds timeout)
    : service_(std::move(service)), keyName_(std::move(keyName)),
      keyFilePath_(std::move(keyFilePath)), timeout_(timeout) {}

std::shared_ptr<KeychainKeyProvider> KeychainKeyProvider::forApplication() {
    return std::make_shared<KeychainKeyProvider>(
        QCoreApplication::organizationName() + u'/' + QCoreApplication::applicationName(),
        QStringLiteral("settings-store-key"), AppPaths::configDir() + u"/settings.key");
}

QString KeychainKeyProvider::entryKey(const QString& service, const QString& keyName) {
#ifdef Q_OS_WIN
    // Any program's "settings-store-key" would otherwise be taken for ours.
    return service + u'/' + keyName;
#else
    Q_UNUSED(service);
    return keyName;
#endif
}

bool KeychainKeyProvider::sessionBusReachable() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + u"/bus");
#else
    return true;
#endif
}

QCoro::Task<KeyProvider::Key> KeychainKeyProvider::obtainKey() {
    if (!sessionBusReachable())
        co_return fromKeyFile(QStringLiteral("no D-Bus session"));
    if (SecretServiceLookup::supported()) {
        // The usual case, a key stored earlier, without QtKeychain's work on the UI thread.
        // Anything else (no entry, another service such as KWallet, an error) takes the full
        // path below; only a service that does not answer at all goes straight to the key file.
        const auto direct = co_await readDirectly(service_, keyName_, timeout_);
        if (!direct)
            co_return fromKeyFile(QStringLiteral("no answer in time"));
        if (direct->answer == SecretServiceLookup::Answer::Found && direct->data.size() == kKeySize)
            co_return Key{direct->data, Source::Keychain};
    }
    const ReadResult stored = co_await readEntry();
    if (stored.answer == Answer::Unavailable)
        co_return fromKeyFile(stored.reason);
    if (stored.answer == Answer::Found && stored.data.size() == kKeySize)
        co_return Key{stored.data, Source::Keychain};

    // No usable entry: a key file left by a run without credential store still opens the store.
    if (auto existing = KeyFileKeyProvider::loadExisting(keyFilePath_))
        co_return Key{*existing, Source::KeyFile};

    // An entry of another size is no key of ours and cannot open anything: it is replaced.
    const QByteArray fresh = newKey();
    if (co_await writeEntry(fresh))
        co_return Key{fresh, Source::Keychain};
    co_return fromKeyFile(QStringLiteral("the credential store did not take the key"));
}

QCoro::Task<std::vector<KeyProvider::Key>> KeychainKeyProvider::obtainKeys() {
    std::vector<Key> keys;
    keys.push_back(co_await obtainKey());
    if (keys.front().source != Source::Keychain)
        co_return keys;
    try {
        const auto fileKey = KeyFileKeyProvider::loadExisting(keyFilePath_);
        if (fileKey && *fileKey != keys.front().bytes)
            keys.push_back(Key{*fileKey, Source::KeyFile});
    } catch (const FileSystemException& e) {
        // Only a store written with that key needs it, and such a store is left as it is.
        log().error(QStringLiteral("The settings key file cannot be read"), e.text());
    }
    co_return keys;
}

QCoro::Task<KeychainKeyProvider::ReadResult> KeychainKeyProvider::readEntry() {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(entryKey(service_, keyName_));
    const Outcome outcome = co_await run(job, timeout_);
    if (outcome.error == QKeychain::NoError)
        co_return ReadResult{Answer::Found, outcome.data, {}};
    if (outcome.error == QKeychain::EntryNotFound)
        co_return ReadResult{Answer::NotFound, {}, {}};
    co_return ReadResult{Answer::Unavailable, {}, outcome.errorString};
}

QCoro::Task<bool> KeychainKeyProvider::writeEntry(QByteArray key) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(entryKey(service_, keyName_));
    job->setBinaryData(key);
    const Outcome outcome = co_await run(job, timeout_);
    co_return outcome.error == QKeychain::NoError;
}

KeyProvider::Key KeychainKeyProvider::fromKeyFile(const QString& reason) {
    warnOnce(keyFilePath_, reason);
    return Key{KeyFileKeyProvider::loadOrCreate(keyFilePath_), Source::KeyFile};
}
