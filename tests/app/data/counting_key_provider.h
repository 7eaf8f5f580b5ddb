#pragma once

#include "data/key_file_key_provider.h"

// The key file's key, counting how often the store asked for it: a store that was never asked
// for its key has not touched its file either.
class CountingKeyProvider : public KeyProvider {
public:
    explicit CountingKeyProvider(QString path) : path_(std::move(path)) {}
    QCoro::Task<Key> obtainKey() override {
        ++calls;
        co_return Key{KeyFileKeyProvider::loadOrCreate(path_), Source::KeyFile};
    }
    int calls = 0;

private:
    QString path_;
};
