#pragma once

#include <QString>

#include <optional>

// The input-blocking loading overlay: one flag, not a counter.
struct LoadingState {
    bool isLoading = false;
    std::optional<QString> label;
    // What runs under the overlay can be stopped (a game that does not end): the overlay offers
    // it, and closing the window asks first.
    bool stoppable = false;

    bool operator==(const LoadingState&) const = default;
};
