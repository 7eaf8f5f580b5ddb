#pragma once

#include "view/notifier/state_notifier.h"

#include <functional>
#include <memory>
#include <type_traits>

// A container entry whose state holder is thrown away and built anew, e.g. when it belongs to the
// user of a login state that has changed. `replace` retires the current holder and lets go of it;
// the next `get` builds a fresh one. A holder's running operations keep it alive (see
// StateNotifierBase), so a replaced holder is freed only when its last operation has ended, and
// publishes nothing meanwhile.
template <typename Holder> class ReplaceableEntry {
    static_assert(std::is_base_of_v<StateNotifierBase, Holder>);

public:
    using Factory = std::function<std::shared_ptr<Holder>()>;

    explicit ReplaceableEntry(Factory factory) : factory_(std::move(factory)) {}

    // The current holder, built (and its start-up steps started by the factory) when there is
    // none.
    std::shared_ptr<Holder> get() {
        if (!current_)
            current_ = factory_();
        return current_;
    }

    bool exists() const { return current_ != nullptr; }

    void replace() {
        if (!current_)
            return;
        current_->retire();
        current_.reset();
    }

private:
    Factory factory_;
    std::shared_ptr<Holder> current_;
};
