#pragma once

#include "data/key_provider.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A text key-value store kept in one file, encrypted and authenticated with XChaCha20-Poly1305.
//
// Several launchers may run for the same user, each with a store on the same file. Every change is
// a read-modify-write of the current file under an inter-process lock (a QLockFile beside the
// store) that changes only its own key, so no instance undoes another's change. Within a process,
// operations that touch the file take turns, so overlapping writes of different keys all end up in
// the file. Reads are served from memory while the file keeps the size and modification time it
// had when it was last read or written here; otherwise it is read again.
//
// Every change rewrites the file atomically: a crash leaves the previous complete store, and the
// temporary file of a change cut short is removed by the next start. A file that the key which
// wrote it cannot decrypt, or that cannot be parsed, is damaged: it is moved aside under a
// time-stamped name, reported, and the store starts empty. One that cannot be read, written or
// locked fails the operation with FileSystemException.
//
// The file names the key that wrote it (an identifier derived from the key that tells nothing
// about it), and the store opens it with whichever of the keys at hand that is. A file written
// with a key that none of them is, because the place that keeps it did not answer this time, is
// not damaged: it is left exactly as it is, reported, and for the rest of its life the store
// keeps its entries in memory only, so a later start that reaches the key finds everything. A
// file of format 1, written before files named their key, opens with whichever key at hand
// decrypts it and is moved aside when none does; its first change rewrites it in the current
// format, after which a launcher that only knows format 1 can no longer open it.
class EncryptedStore {
public:
    // A store file that could not be opened and was moved aside.
    struct SetAside {
        QString path;   // where the file is now
        QString reason; // why it could not be opened; never quotes the file
    };
    using SetAsideHandler = std::function<void(const SetAside&)>;
    // A store file written with a key that is not at hand, left as it is.
    struct KeyMissing {
        QString path;
    };
    using KeyMissingHandler = std::function<void(const KeyMissing&)>;

    EncryptedStore(QString filePath, std::shared_ptr<KeyProvider> keyProvider);
    ~EncryptedStore();
    EncryptedStore(const EncryptedStore&) = delete;
    EncryptedStore& operator=(const EncryptedStore&) = delete;

    QCoro::Task<std::optional<QString>> read(QString key);
    // The entries whose key starts with `prefix`, by key. One look at the file serves them all,
    // so a family of thousands of entries costs no more file checks than one entry.
    QCoro::Task<QHash<QString, QString>> readPrefixed(QString prefix);
    QCoro::Task<void> write(QString key, QString value);
    // Removing a missing key leaves the file alone.
    QCoro::Task<void> remove(QString key);
    // Removes the entry only while it holds `expected`, so a value written meanwhile (here or by
    // another process) stays. Returns whether it removed the entry.
    QCoro::Task<bool> removeIfEquals(QString key, QString expected);

    // Hands every file moved aside to `handler`, each from the event loop rather than from inside
    // an operation: those moved aside before at once (the start reads the store long before it
    // can show anything), later ones as they happen. Without a handler they are kept for the next.
    void onSetAside(SetAsideHandler handler);
    // The same for a file left alone because its key is not at hand; at most once per store.
    void onKeyMissing(KeyMissingHandler handler);
    // Whether the store keeps its entries in memory only, its file's key not being at hand.
    bool inMemoryOnly() const { return memoryOnly_; }

    const QString& filePath() const { return filePath_; }
    // Tests: how many times the store has looked at its file to see whether it was replaced.
    int fileChecksForTesting() const { return fileChecks_; }
    // Where the key the file is written with came from; none before the first load.
    std::optional<KeyProvider::Source> keySource() const;

    // File layout: magic, format version, the identifier of the key that wrote the file (these
    // three authenticated), nonce, ciphertext with its tag. Format 1 has no key identifier.
    static constexpr char kMagic[4] = {'T', 'V', 'S', 'T'};
    static constexpr char kFormatVersion = 2;
    static constexpr char kFormatVersionWithoutKeyId = 1;
    static constexpr qsizetype kKeyIdSize = 16;
    // The identifier that a file written with `key` carries: a BLAKE2b hash of a fixed context
    // keyed with `key`, from which nothing about the key can be learnt.
    static QByteArray keyId(const QByteArray& key);
    // How long a change waits for another process to release the store's lock.
    static constexpr int kLockTimeoutMs = 10000;
    // The inter-process lock of the store at `filePath`.
    static QString lockFilePath(const QString& filePath) { return filePath + u".lock"; }

private:
    class Turn;
    friend class Turn;

    // The file's size and modification time; equal stamps mean the file was not replaced.
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedMs = 0;
        bool operator==(const Stamp&) const = default;
    };
    // What a change does to the current value of its key: the new value, or none to remove it.
    using Change = std::function<std::optional<QString>(const std::optional<QString>& current)>;
    // A file's entries and the key that opened it.
    struct Opened {
        QHash<QString, QString> entries;
        KeyProvider::Key key;
    };

    Turn takeTurn();
    void passTurn();
    Stamp stamp() const;
    bool isCurrent() const {
        if (memoryOnly_)
            return true;
        ++fileChecks_;
        return loaded_ && stamp() == stamp_;
    }
    QCoro::Task<void> ensureKeys();
    const KeyProvider::Key* keyWithId(const QByteArray& id) const;
    // Brings the entries in memory up to date with the file, which another process may have
    // replaced since this one last read or wrote it.
    QCoro::Task<void> refresh();
    // Reads the file into memory (with its stamp); a damaged one is moved aside, one of a key not
    // at hand makes the store keep its entries in memory from then on.
    void loadFile();
    void keepInMemory();
    QCoro::Task<void> change(QString key, Change change);
    // Whether `change` changed `entries`.
    static bool apply(QHash<QString, QString>& entries, const QString& key, const Change& change);
    // None: written with a key that is not at hand.
    std::optional<Opened> decode(const QByteArray& file) const;
    void save(const QHash<QString, QString>& entries);
    void report(SetAside setAside);
    // Removes the temporary files of changes that never finished (a process killed while it
    // wrote). Only with the lock held: a launcher writing now holds it for its whole change.
    void removeLeftovers();

    QString filePath_;
    std::shared_ptr<KeyProvider> keyProvider_;
    // The keys at hand, the provider's first first; empty until they are obtained.
    std::vector<KeyProvider::Key> keys_;
    // The one the file is written with: the one that opened it, or the first for a new file.
    std::optional<KeyProvider::Key> key_;
    // The keys were obtained while there was no file: another launcher may write it with a key
    // that appeared only after that.
    bool keysBeforeFile_ = false;
    bool memoryOnly_ = false;
    QHash<QString, QString> entries_;
    Stamp stamp_;
    bool loaded_ = false;
    bool leftoversRemoved_ = false;
    bool busy_ = false;
    mutable int fileChecks_ = 0;
    SetAsideHandler setAsideHandler_;
    std::vector<SetAside> unreported_;
    KeyMissingHandler keyMissingHandler_;
    std::vector<KeyMissing> unreportedKeyMissing_;
    std::deque<std::coroutine_handle<>> waiting_;
};
