/*
 * Builds made-up catalogue entries whose ids run upward from firstId, with every per-game property
 * chosen from the game's index modulo a small number, so the same index always gives the same
 * game. Sensor, move and body-part ids come from the seed's lists through cycled(), so the games
 * refer only to ids the seed holds.
 */
#include "generated_catalogue.h"

namespace {
// The id at `index` of a list cycled through, and at `index + 1` too when `twice`.
template <typename T> QList<int> cycled(const QList<T>& items, int index, bool twice) {
    QList<int> ids;
    if (items.isEmpty())
        return ids;
    ids.append(items[index % items.size()].id);
    if (twice && items.size() > 1)
        ids.append(items[(index + 1) % items.size()].id);
    return ids;
}
} // namespace

QList<SeedData::Move> GeneratedCatalogue::moves(int count) {
    QList<SeedData::Move> moves;
    moves.reserve(count);
    for (int index = 0; index < count; ++index) {
        SeedData::Move move;
        move.id = firstId + index;
        move.name = QStringLiteral("Move %1").arg(move.id);
        move.nameJa = QStringLiteral("動作 %1").arg(move.id);
        move.hasIconA = true;
        move.hasIconB = true;
        moves.append(move);
    }
    return moves;
}

QList<SeedData::Game> GeneratedCatalogue::games(const SeedData& seed, int count) {
    // Plan ids in seed order; with no plans in the seed, the games outside the premium rule get an
    // empty plan list.
    QList<int> allPlans;
    for (const SeedData::Plan& plan : seed.plans)
        allPlans.append(plan.id);
    const SeedData::Plan* premium = seed.premiumPlan();

    QList<SeedData::Game> games;
    games.reserve(count);
    for (int index = 0; index < count; ++index) {
        SeedData::Game game;
        game.id = firstId + index;
        game.name = QStringLiteral("Game %1").arg(game.id);
        game.text = QStringLiteral("A made-up game, number %1 of %2.").arg(index + 1).arg(count);
        game.version = QStringLiteral("1.0.0");
        // Indexes 9, 19, 29, ... have no logo.
        game.hasLogo = index % 10 != 9;
        game.crashHandler = index % 6 == 0;
        // Index 0 takes two ids from each of the three lists, index 1 takes one from each, and
        // index 2 takes two body parts only.
        game.sensorIds = cycled(seed.sensors, index, index % 3 == 0);
        game.moveIds = cycled(seed.moves, index, index % 4 == 0);
        game.bodyPartIds = cycled(seed.bodyParts, index, index % 2 == 0);
        // Every fourth game is for the premium plan only.
        game.planIds = premium && index % 4 == 3 ? QList<int>{premium->id} : allPlans;
        game.staffRole.graphic = QStringLiteral("Demo Artist");
        game.staffRole.program = QStringLiteral("Demo Programmer");
        games.append(game);
    }
    return games;
}
