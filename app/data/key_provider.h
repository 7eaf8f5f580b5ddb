#pragma once

#include <QByteArray>
#include <QCoroTask>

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
};
