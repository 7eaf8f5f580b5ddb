/*
 * Makes random keys with libsodium and, by default, lists only obtainKey's key.
 */
#include "data/key_provider.h"

#include <sodium.h>

#include <stdexcept>

QByteArray KeyProvider::newKey() {
    // Other libsodium calls may be used only after sodium_init succeeds; a negative result means
    // failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    QByteArray key(kKeySize, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    return key;
}

QCoro::Task<std::vector<KeyProvider::Key>> KeyProvider::obtainKeys() {
    std::vector<Key> keys;
    keys.push_back(co_await obtainKey());
    co_return keys;
}
