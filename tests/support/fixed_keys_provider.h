#pragma once

#include "data/key_provider.h"

#include <vector>

namespace TestSupport {
// The keys one start of the launcher can reach, the first the one a new store is written with:
// the credential store's entry and the key file, or only one of them when the other does not
// answer. `keys` may change between operations, as when another launcher creates its key file.
class FixedKeysProvider : public KeyProvider {
public:
    explicit FixedKeysProvider(std::vector<Key> reachable) : keys(std::move(reachable)) {}
    QCoro::Task<Key> obtainKey() override {
        ++calls;
        co_return keys.front();
    }
    QCoro::Task<std::vector<Key>> obtainKeys() override {
        ++calls;
        co_return keys;
    }

    std::vector<Key> keys;
    int calls = 0;
};
} // namespace TestSupport
