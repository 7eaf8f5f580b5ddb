#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <vector>

// Supplies the 32-byte key of the encrypted settings store. Injected into the store so tests can
// keep the key in temporary folders instead of the machine's credential store.
class KeyProvider {
public:
    enum class Source { Keychain, KeyFile };

    struct Key {
        QByteArray bytes;
        Source source;
    };

    static constexpr qsizetype kKeySize = 32;

    virtual ~KeyProvider() = default;

    // A fresh random key.
    static QByteArray newKey();

    // The key to use; created and persisted when none exists yet. Throws FileSystemException when
    // a key file cannot be read or written.
    virtual QCoro::Task<Key> obtainKey() = 0;

    // Every key at hand: first the one obtainKey gives, then any other place's key that may have
    // written an existing store (a key file beside a credential-store entry). The store opens its
    // file with whichever of them wrote it.
    virtual QCoro::Task<std::vector<Key>> obtainKeys();
};
