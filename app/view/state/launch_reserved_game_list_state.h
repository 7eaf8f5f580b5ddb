#pragma once

#include "domain/model/bookmark.h"

#include <QString>

#include <optional>

// The game a run of the queue has started and waits for.
struct RunningGame {
    qint64 gameId = 0;
    QString name;
    // Where it stands in the run: 1 to `count`.
    int position = 0;
    int count = 0;

    bool operator==(const RunningGame&) const = default;
};

// The current player's launch queue: none until it has been loaded, and while nobody is logged in.
struct LaunchReservedGameListState {
    std::optional<Bookmark> bookmark;
    // While a run of the queue waits for a game; none between runs.
    std::optional<RunningGame> running;

    bool operator==(const LaunchReservedGameListState&) const = default;

    // The state with the id at `oldPosition` moved so that it lands where `newPosition` pointed
    // while it was still in place: on [5, 7, 9], (0, 3) gives [7, 9, 5] and (2, 0) gives
    // [9, 5, 7]. Throws std::out_of_range for a position outside the list (every position, when
    // there is no bookmark).
    LaunchReservedGameListState reorderGameIds(int oldPosition, int newPosition) const;
};
