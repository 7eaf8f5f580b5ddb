#pragma once

#include "seed_data.h"

#include <QList>

// A made-up catalogue of any size, for lists far longer than the seed's: games "Game 1000",
// "Game 1001", ... whose sensors, moves and body parts cycle through the seed's, with a mix of
// plans, favourites, logos and crash handlers. Their packages are the small built ones. Also a
// list of moves of any size, each with two icons.
class GeneratedCatalogue {
public:
    static constexpr int firstId = 1000;

    static QList<SeedData::Game> games(const SeedData& seed, int count);
    // Moves "Move 1000", "Move 1001", ... (ids from firstId), each with two icons; no game has
    // them.
    static QList<SeedData::Move> moves(int count);
    // Whether the game at `index` (its id minus firstId) is every account's favourite at first.
    static bool startsAsFavorite(int index) { return index % 5 == 0; }
    static bool contains(int gameId, int count) {
        return gameId >= firstId && gameId - firstId < count;
    }
};
