/*
 * Keeps a text-to-text settings map in one file encrypted with XChaCha20-Poly1305, whose header
 * (magic, format version, key identifier) is bound in as associated data. Each change takes an
 * in-process turn and then the cross-process lock file. It then reloads the file, applies the
 * change to a copy and rewrites the file through QSaveFile. Keys come from the KeyProvider on
 * first use, and again when another process wrote the file under an identifier none of them has. A
 * file that cannot be decoded is moved aside and reported; a file under a key not at hand switches
 * the store to memory only.
 */
#include "data/encrypted_store.h"

#include "data/logger/logger.h"
#include "data/store_files.h"
#include "support/async.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QTimer>

#include <QCoroTimer>

#include <sodium.h>

#include <stdexcept>
#include <utility>

namespace {
// Magic and format version; a key identifier follows in the current format.
constexpr qsizetype kVersionedSize = sizeof(EncryptedStore::kMagic) + 1;
// Format 1 files end their header at kVersionedSize, without the identifier.
constexpr qsizetype kHeaderSize = kVersionedSize + EncryptedStore::kKeyIdSize;
constexpr qsizetype kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Hashed with the store key to make the identifier; the terminating NUL is left out of the hash.
constexpr char kKeyIdContext[] = "settings store key identifier";

// The file holds something other than a store this program can open; the text says why and
// never quotes its content.
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const unsigned char* bytesOf(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// The same bytes go into the file and into encryption as associated data, so any change to them
// makes decryption fail.
QByteArray header(const QByteArray& key) {
    QByteArray bytes(EncryptedStore::kMagic, sizeof(EncryptedStore::kMagic));
    bytes.append(EncryptedStore::kFormatVersion);
    bytes.append(EncryptedStore::keyId(key));
    return bytes;
}

// The key identifier in the header of the file at `path`; none for a file of format 1, one that
// is not a store, or none at all.
std::optional<QByteArray> keyIdOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the header is read; a short file, a wrong magic or a format-1 version byte gives none.
    const QByteArray head = file.read(kHeaderSize);
    if (head.size() != kHeaderSize ||
        !head.startsWith(QByteArray(EncryptedStore::kMagic, sizeof(EncryptedStore::kMagic))) ||
        head.at(kVersionedSize - 1) != EncryptedStore::kFormatVersion)
        return std::nullopt;
    return head.mid(kVersionedSize);
}

// The plain text of `cipher`, none when `key` does not open it (another key, or changed bytes).
std::optional<QByteArray> decrypt(const QByteArray& head, const QByteArray& nonce,
                                  const QByteArray& cipher, const QByteArray& key) {
    // decode has already made sure cipher holds at least kTagSize bytes, so this size is never
    // negative.
    QByteArray plain(cipher.size() - kTagSize, Qt::Uninitialized);
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainSize, nullptr, bytesOf(cipher),
            static_cast<unsigned long long>(cipher.size()), bytesOf(head),
            static_cast<unsigned long long>(head.size()), bytesOf(nonce), bytesOf(key)) != 0)
        return std::nullopt;
    plain.truncate(static_cast<qsizetype>(plainSize));
    return plain;
}

QHash<QString, QString> parseEntries(QByteArray plain) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(plain, &error);
    // Wiped straight after parsing, before either throw below, so the decrypted text does not
    // linger on any path.
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Unreadable("the decrypted settings are not a JSON object");

    QHash<QString, QString> entries;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One entry that is not a text makes the whole file unreadable instead of being skipped.
        if (!it.value().isString())
            throw Unreadable("a settings entry is not a text");
        entries.insert(it.key(), it.value().toString());
    }
    return entries;
}

// From the event loop: a handler that reads the store must not run inside one of its operations.
template <typename Event> void deliver(std::function<void(const Event&)> handler, Event event) {
    // A zero-delay single shot runs the handler on a later event-loop pass. An exception from the
    // handler goes to Async::reportFailure instead of escaping the timer.
    QTimer::singleShot(0, [handler = std::move(handler), event = std::move(event)] {
        try {
            handler(event);
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    });
}

template <typename Event>
void listen(std::function<void(const Event&)>& slot, std::function<void(const Event&)> handler,
            std::vector<Event>& unreported) {
    slot = std::move(handler);
    if (!slot)
        return;
    // Events raised while no handler was set are delivered in order once one is, and the queue is
    // emptied; setting none keeps them queued.
    for (Event& event : std::exchange(unreported, {}))
        deliver(slot, std::move(event));
}

template <typename Event>
void notify(const std::function<void(const Event&)>& handler, std::vector<Event>& unreported,
            Event event) {
    if (handler)
        deliver(handler, std::move(event));
    else
        unreported.push_back(std::move(event));
}
} // namespace

// Awaiting a turn suspends while another operation holds it; the value it yields hands the turn
// on when it goes out of scope, also when the operation fails.
class EncryptedStore::Turn {
public:
    // Move-only; the moved-from value holds null, so only the last owner passes the turn on.
    class Held {
    public:
        explicit Held(EncryptedStore* store) : store_(store) {}
        Held(Held&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Held& operator=(Held&&) = delete;
        ~Held() {
            if (store_)
                store_->passTurn();
        }

    private:
        EncryptedStore* store_;
    };

    explicit Turn(EncryptedStore* store) : store_(store) {}

    bool await_ready() const noexcept {
        // A busy store makes the caller suspend and queue; a free one is taken at once without
        // suspending.
        if (store_->busy_)
            return false;
        store_->busy_ = true;
        return true;
    }
    // Waiters are resumed first in, first out.
    void await_suspend(std::coroutine_handle<> waiter) { store_->waiting_.push_back(waiter); }
    // A resumed waiter already owns the turn, because passTurn leaves busy_ set when it hands it
    // on.
    Held await_resume() const noexcept { return Held(store_); }

private:
    EncryptedStore* store_;
};

EncryptedStore::EncryptedStore(QString filePath, std::shared_ptr<KeyProvider> keyProvider)
    : filePath_(std::move(filePath)), keyProvider_(std::move(keyProvider)) {
    // sodium_init returns 1 when already initialised; only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

EncryptedStore::~EncryptedStore() = default;

void EncryptedStore::onSetAside(SetAsideHandler handler) {
    listen(setAsideHandler_, std::move(handler), unreported_);
}

void EncryptedStore::onKeyMissing(KeyMissingHandler handler) {
    listen(keyMissingHandler_, std::move(handler), unreportedKeyMissing_);
}

void EncryptedStore::report(SetAside setAside) {
    notify(setAsideHandler_, unreported_, std::move(setAside));
}

QByteArray EncryptedStore::keyId(const QByteArray& key) {
    QByteArray id(kKeyIdSize, Qt::Uninitialized);
    // The store key is the hash key and the fixed context text is the message, so equal keys
    // always give equal identifiers without the file holding the key itself.
    crypto_generichash(reinterpret_cast<unsigned char*>(id.data()), static_cast<size_t>(id.size()),
                       reinterpret_cast<const unsigned char*>(kKeyIdContext),
                       sizeof(kKeyIdContext) - 1, bytesOf(key), static_cast<size_t>(key.size()));
    return id;
}

const KeyProvider::Key* EncryptedStore::keyWithId(const QByteArray& id) const {
    for (const KeyProvider::Key& key : keys_) {
        // Each key's identifier is recomputed on every search.
        if (keyId(key.bytes) == id)
            return &key;
    }
    return nullptr;
}

std::optional<KeyProvider::Source> EncryptedStore::keySource() const {
    if (!key_)
        return std::nullopt;
    return key_->source;
}

EncryptedStore::Turn EncryptedStore::takeTurn() {
    return Turn(this);
}

void EncryptedStore::passTurn() {
    // No one is waiting, so the turn becomes free.
    if (waiting_.empty()) {
        busy_ = false;
        return;
    }
    // The turn stays taken and goes to the next waiter, resumed from the event loop rather than
    // from inside the operation that is just ending.
    const std::coroutine_handle<> next = waiting_.front();
    waiting_.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

EncryptedStore::Stamp EncryptedStore::stamp() const {
    const QFileInfo info(filePath_);
    // A missing file gives the default Stamp, whose exists is false.
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QCoro::Task<void> EncryptedStore::refresh() {
    // Checked before taking the turn, so a read of an already current store does not queue behind
    // a change.
    if (isCurrent())
        co_return;
    const auto turn = co_await takeTurn();
    co_await ensureKeys();
    if (!leftoversRemoved_) {
        // Without waiting: a launcher holding the lock may be writing its temporary file
        // now, and this store's first change removes the leftovers anyway.
        QLockFile lock(lockFilePath(filePath_));
        // tryLock(0) returns at once; when the lock is held, the leftovers are left for this
        // store's first change.
        if (lock.tryLock(0))
            removeLeftovers();
    }
    // Another operation may have read the file while this one waited for its turn.
    if (!isCurrent())
        loadFile();
}

QCoro::Task<std::optional<QString>> EncryptedStore::read(QString key) {
    // read goes through refresh first, so it sees what other processes wrote once the file has
    // been reloaded.
    co_await refresh();
    const auto it = entries_.constFind(key);
    if (it == entries_.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<QHash<QString, QString>> EncryptedStore::readPrefixed(QString prefix) {
    co_await refresh();
    QHash<QString, QString> values;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        if (it.key().startsWith(prefix))
            values.insert(it.key(), it.value());
    }
    co_return values;
}

// The changes are built in named variables: g++ 12 miscompiles a std::function made from a lambda
// inside the co_await operand (the heap was corrupted after two writes).
QCoro::Task<void> EncryptedStore::write(QString key, QString value) {
    Change store = [value](const std::optional<QString>&) { return value; };
    co_await change(std::move(key), std::move(store));
}

QCoro::Task<void> EncryptedStore::remove(QString key) {
    Change drop = [](const std::optional<QString>&) { return std::optional<QString>(); };
    co_await change(std::move(key), std::move(drop));
}

QCoro::Task<bool> EncryptedStore::removeIfEquals(QString key, QString expected) {
    auto removed = std::make_shared<bool>(false);
    Change dropIfExpected = [expected, removed](const std::optional<QString>& current) {
        *removed = current == expected;
        return *removed ? std::nullopt : current;
    };
    co_await change(std::move(key), std::move(dropIfExpected));
    // The flag lives behind a shared pointer, so the copy of the lambda held by the Change and
    // this coroutine see the same value.
    co_return *removed;
}

QCoro::Task<void> EncryptedStore::change(QString key, Change change) {
    const auto turn = co_await takeTurn();
    co_await ensureKeys();
    // Once memory-only, the file and its lock are never touched again.
    if (memoryOnly_) {
        apply(entries_, key, change);
        co_return;
    }

    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QLockFile lock(lockFilePath(filePath_));
    QElapsedTimer waited;
    waited.start();
    // Another process holds the lock only while it rewrites the file; waiting here in short
    // steps keeps the event loop running meanwhile.
    while (!lock.tryLock(0)) {
        // Gives up on any error other than the lock being held, or after kLockTimeoutMs of
        // waiting. A permission error is reported as AccessDenied, anything else as General.
        if (lock.error() != QLockFile::LockFailedError || waited.elapsed() > kLockTimeoutMs)
            throw FileSystemException(lock.error() == QLockFile::PermissionError
                                          ? FileSystemException::Kind::AccessDenied
                                          : FileSystemException::Kind::General,
                                      QStringLiteral("Cannot lock the settings store"), filePath_,
                                      lock.error() == QLockFile::LockFailedError
                                          ? QStringLiteral("held by another process")
                                          : u"cannot create " + lockFilePath(filePath_));
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    if (!leftoversRemoved_)
        removeLeftovers();

    // The file as it is now, with what other processes have written since it was last read.
    loadFile();
    // loadFile may have just switched to memory only, when the file now carries a key not at hand.
    if (memoryOnly_) {
        apply(entries_, key, change);
        co_return;
    }
    // Working on a copy leaves entries_ as loaded when save throws.
    QHash<QString, QString> entries = entries_;
    // An unchanged value writes nothing.
    if (!apply(entries, key, change))
        co_return;
    save(entries);
    entries_ = std::move(entries);
    // The stamp of this store's own write, so it is not taken as another process's change.
    stamp_ = stamp();
}

bool EncryptedStore::apply(QHash<QString, QString>& entries, const QString& key,
                           const Change& change) {
    const auto it = entries.constFind(key);
    const std::optional<QString> current =
        it == entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
    const std::optional<QString> next = change(current);
    // Both none counts as equal, so removing an absent key writes nothing.
    if (next == current)
        return false;
    if (next)
        entries.insert(key, *next);
    else
        entries.remove(key);
    return true;
}

QCoro::Task<void> EncryptedStore::ensureKeys() {
    const auto obtain = [this]() -> QCoro::Task<std::vector<KeyProvider::Key>> {
        std::vector<KeyProvider::Key> keys = co_await keyProvider_->obtainKeys();
        if (keys.empty())
            throw std::runtime_error("no settings store key was given");
        for (const KeyProvider::Key& key : keys) {
            if (key.bytes.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
                throw std::runtime_error("the settings store key has the wrong size");
        }
        co_return keys;
    };
    if (keys_.empty()) {
        // A missing file is noted, because a file created later by another launcher may use a key
        // obtained after these.
        keysBeforeFile_ = !stamp().exists;
        keys_ = co_await obtain();
        // The first key writes new files until a loaded file supplies the key that opened it.
        key_ = keys_.front();
        co_return;
    }
    // Runs at most once: the first time a file is found after the keys were obtained without one.
    if (!keysBeforeFile_ || memoryOnly_ || !stamp().exists)
        co_return;
    keysBeforeFile_ = false;
    // Another launcher wrote the file since the keys were obtained, perhaps with one that came
    // only after them: the key file of a launcher that found no credential store.
    const std::optional<QByteArray> id = keyIdOfFile(filePath_);
    // No identifier (format 1, or not a store) or a known one needs no new keys.
    if (!id || keyWithId(*id))
        co_return;
    for (KeyProvider::Key& key : co_await obtain()) {
        // New keys are appended, so existing ones and the one in key_ keep their places.
        if (!keyWithId(keyId(key.bytes)))
            keys_.push_back(std::move(key));
    }
}

void EncryptedStore::loadFile() {
    QFile file(filePath_);
    // The stamp is taken before reading. If another process replaces the file in between, the
    // recorded stamp is the older one and no longer matches the file.
    const Stamp before = stamp();
    if (!before.exists) {
        entries_.clear();
        // A missing file means an empty map, written later with the first key.
        key_ = keys_.front();
        stamp_ = before;
        loaded_ = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw StoreFiles::failure(QStringLiteral("Cannot open the settings store"), filePath_,
                                  file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StoreFiles::failure(QStringLiteral("Cannot read the settings store"), filePath_,
                                  file);
    file.close();

    try {
        std::optional<Opened> opened = decode(bytes);
        if (!opened) {
            // None means the header names a key that is not at hand; the file is left untouched.
            keepInMemory();
            return;
        }
        entries_ = std::move(opened->entries);
        key_ = std::move(opened->key);
        stamp_ = before;
    } catch (const Unreadable& e) {
        // Kept for inspection or recovery instead of being overwritten by the next write.
        const QString aside = StoreFiles::moveAside(filePath_);
        log().error(u"The settings store could not be opened and was moved aside to " + aside +
                        u"; starting with an empty store.",
                    QString::fromUtf8(e.what()));
        entries_.clear();
        key_ = keys_.front();
        // The stamp of the path after the move, usually that of a missing file.
        stamp_ = stamp();
        report({aside, QString::fromUtf8(e.what())});
    }
    loaded_ = true;
}

void EncryptedStore::keepInMemory() {
    // What is in memory stays: nothing at the start, the entries read so far when another
    // launcher replaced the file later.
    memoryOnly_ = true;
    loaded_ = true;
    log().error(u"The settings store " + filePath_ +
                u" was written with a key that is not at hand now; it is left as it is, and "
                u"settings are kept in memory only until the launcher ends.");
    notify(keyMissingHandler_, unreportedKeyMissing_, KeyMissing{filePath_});
}

std::optional<EncryptedStore::Opened> EncryptedStore::decode(const QByteArray& file) const {
    // This first length check uses the shorter format-1 header, so a truncated file fails before
    // its version byte is read.
    if (file.size() < kVersionedSize + kNonceSize + kTagSize)
        throw Unreadable("the file is too short to be a settings store");
    if (!file.startsWith(QByteArray(kMagic, sizeof(kMagic))))
        throw Unreadable("the file is not a settings store");
    const char version = file.at(kVersionedSize - 1);
    if (version != kFormatVersion && version != kFormatVersionWithoutKeyId)
        throw Unreadable("the settings store has an unknown format version");
    const qsizetype headSize = version == kFormatVersion ? kHeaderSize : kVersionedSize;
    // Checked again with the actual header size, which is longer for the current format.
    if (file.size() < headSize + kNonceSize + kTagSize)
        throw Unreadable("the file is too short to be a settings store");

    const QByteArray head = file.left(headSize);
    const QByteArray nonce = file.mid(headSize, kNonceSize);
    const QByteArray cipher = file.mid(headSize + kNonceSize);
    std::vector<const KeyProvider::Key*> candidates;
    if (version == kFormatVersion) {
        const KeyProvider::Key* key = keyWithId(head.mid(kVersionedSize));
        // Returning none instead of throwing sends loadFile to memory-only mode rather than moving
        // the file aside.
        if (!key)
            return std::nullopt;
        candidates.push_back(key);
    } else {
        // Format 1 does not say which key wrote it.
        for (const KeyProvider::Key& key : keys_)
            candidates.push_back(&key);
    }
    for (const KeyProvider::Key* key : candidates) {
        if (std::optional<QByteArray> plain = decrypt(head, nonce, cipher, key->bytes))
            return Opened{parseEntries(std::move(*plain)), *key};
    }
    throw Unreadable(version == kFormatVersion
                         ? "decryption failed with the key that wrote it: the file was changed"
                         : "decryption failed: another key, or the file was changed");
}

void EncryptedStore::removeLeftovers() {
    // Set before removing, so later calls do not retry paths that could not be removed.
    leftoversRemoved_ = true;
    for (const QString& path : StoreFiles::temporaryFiles(filePath_)) {
        if (QFile::remove(path))
            log().info(u"Removed " + path + u", left by an unfinished change of the store.");
    }
}

void EncryptedStore::save(const QHash<QString, QString>& entries) {
    QJsonObject object;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        object.insert(it.key(), it.value());
    QByteArray plain = QJsonDocument(object).toJson(QJsonDocument::Compact);

    // key_ is the key that opened the file, or the first key for a new or reset store. A format-1
    // file is thus rewritten in the current format under its own key.
    const QByteArray head = header(key_->bytes);
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    // A new random nonce for every save, stored in the clear after the header.
    randombytes_buf(nonce.data(), static_cast<size_t>(nonce.size()));
    QByteArray cipher(plain.size() + kTagSize, Qt::Uninitialized);
    unsigned long long cipherSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(cipher.data()), &cipherSize, bytesOf(plain),
        static_cast<unsigned long long>(plain.size()), bytesOf(head),
        static_cast<unsigned long long>(head.size()), nullptr, bytesOf(nonce),
        bytesOf(key_->bytes));
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    cipher.truncate(static_cast<qsizetype>(cipherSize));

    // Written to a temporary file and renamed over the old one on commit.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        throw StoreFiles::failure(QStringLiteral("Cannot write the settings store"), filePath_,
                                  file);
    // Readable and writable by the owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(head);
    file.write(nonce);
    file.write(cipher);
    // Until commit renames the temporary file over the store, the old file stays as it was; a
    // failed commit leaves it in place.
    if (!file.commit())
        throw StoreFiles::failure(QStringLiteral("Cannot write the settings store"), filePath_,
                                  file);
}
