#pragma once

#include "domain/model/bookmark.h"

#include <optional>

// The current player's launch queue: none until it has been loaded, and while nobody is logged in.
struct LaunchReservedGameListState {
    std::optional<Bookmark> bookmark;

    bool operator==(const LaunchReservedGameListState&) const = default;

    // The state with the id at `oldPosition` moved so that it lands where `newPosition` pointed
    // while it was still in place: on [5, 7, 9], (0, 3) gives [7, 9, 5] and (2, 0) gives
    // [9, 5, 7]. Throws std::out_of_range for a position outside the list (every position, when
    // there is no bookmark).
    LaunchReservedGameListState reorderGameIds(int oldPosition, int newPosition) const;
};
