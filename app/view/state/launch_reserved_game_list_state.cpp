/*
 * Moves one entry of the launch queue and returns the result as a changed copy; the bounds check
 * runs before anything is taken out.
 */
#include "view/state/launch_reserved_game_list_state.h"

#include <stdexcept>
#include <string>

LaunchReservedGameListState LaunchReservedGameListState::reorderGameIds(int oldPosition,
                                                                        int newPosition) const {
    QList<qint64> ids = bookmark ? bookmark->gameIds : QList<qint64>();
    // The new position may name the end of the list, just past its last entry.
    if (oldPosition < 0 || oldPosition >= ids.size() || newPosition < 0 || newPosition > ids.size())
        throw std::out_of_range("Cannot move the queue entry at " + std::to_string(oldPosition) +
                                " to " + std::to_string(newPosition) + " in a queue of " +
                                std::to_string(ids.size()));
    const qint64 moved = ids.takeAt(oldPosition);
    // Taking the entry out shifts the later positions down by one, so a forward target drops by
    // one: on [5, 7, 9], (0, 3) inserts 5 at index 2.
    if (oldPosition < newPosition)
        --newPosition;
    ids.insert(newPosition, moved);

    LaunchReservedGameListState next = *this;
    if (next.bookmark)
        next.bookmark->gameIds = ids;
    return next;
}
