#pragma once

#include <QString>

#include <optional>

// The input-blocking loading overlay: one flag, not a counter.
struct LoadingState {
    bool isLoading = false;
    std::optional<QString> label;

    bool operator==(const LoadingState&) const = default;
};
