// The catalogue state at size: 10,000 games, 5,000 of them installed. Times the derived views the
// home screen reads after a publication, a filter change, and the publication of a clock tick
// (the copy, the equality test and the field comparison that every publication makes).
//
//   cmake -S . -B build -DTOVALIN_BUILD_BENCH=ON && cmake --build build --target
//   tovalin_catalogue_bench build/bench/tovalin_catalogue_bench
//
// Targets: each view and a filter change <= 5 ms, a tick's publication <= 0.1 ms. Medians of 51
// runs; the load average is printed beside them.

#include "view/state/game_list_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int kGames = 10'000;
constexpr int kInstalled = 5'000;
constexpr int kRuns = 51;

GameListState catalogue() {
    QList<Sensor> sensors;
    QList<Move> moves;
    QList<BodyPartPtr> parts;
    for (int i = 1; i <= 6; ++i)
        sensors.append(Sensor(i, u"Sensor"_qs, std::nullopt));
    for (int i = 1; i <= 12; ++i)
        moves.append(Move(i, u"Move"_qs, u"動き"_qs, std::nullopt, std::nullopt));
    for (int i = 1; i <= 8; ++i)
        parts.append(std::make_shared<const BodyPart>(i, u"Part"_qs, u"部位"_qs, std::nullopt));

    GameListState state;
    state.sensors = sensors;
    state.moves = moves;
    state.bodyParts = parts;
    for (int id = 1; id <= kGames; ++id) {
        Game game;
        game.id = id;
        game.name = u"Game "_qs + QString::number(id);
        game.text = u"A game for the upper body, played standing or seated."_qs;
        game.isFavorite = id % 7 == 0;
        game.iconUrl = u"https://cdn.example/games/"_qs + QString::number(id) + u"/icon.png"_qs;
        game.latestBinary.version = Version(1, id % 5, 0);
        game.latestBinary.binaryUrl =
            QUrl(u"https://cdn.example/packages/"_qs + QString::number(id) + u".zip"_qs);
        game.sensors = {sensors[id % 6], sensors[(id + 1) % 6]};
        game.moves = {moves[id % 12], moves[(id + 5) % 12]};
        game.bodyParts = {parts[id % 8], parts[(id + 3) % 8]};
        game.plans = {Plan{1, false}, Plan{2, true}};
        state.games.append(game);
    }
    for (int id = 1; id <= kInstalled * 2; id += 2) {
        // Half of the installed games are one minor version behind.
        state.savedGameBinaries.append(SavedGameBinary{
            id, Version(1, std::max(0, id % 5 - (id % 4 == 1 ? 1 : 0)), 0),
            u"C:/Users/staff/AppData/Local/Co/Launcher/"_qs + QString::number(id) + u"-game"_qs});
    }
    return state;
}

double medianMs(const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double ms, double targetMs) {
    std::printf("%-44s %9.4f ms  (target <= %.1f ms)  %s\n", what, ms, targetMs,
                ms <= targetMs ? "ok" : "OVER");
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const GameListState state = catalogue();
    volatile qsizetype sink = 0;

    report("gamesToShow (no filter)", medianMs([&] { sink = state.gamesToShow().size(); }), 5);
    report("gameWithSavedGameBinaries (no filter)",
           medianMs([&] { sink = state.gameWithSavedGameBinaries().size(); }), 5);
    report("sizeToNeedToUpdate", medianMs([&] { sink = state.sizeToNeedToUpdate(); }), 5);
    report("filter change: publish + shown games", medianMs([&] {
               GameListState next = state;
               next.selectedSensorIds = {2, 3};
               next.selectedMoveIds = {4};
               sink = qsizetype(GameListState::changedFields(state, next).toInt());
               sink = next.gameWithSavedGameBinaries().size();
           }),
           5);
    report("clock tick: publication", medianMs([&] {
               GameListState next = state;
               next.dateTime = state.dateTime.addSecs(1);
               sink = next == state;
               sink = qsizetype(GameListState::changedFields(state, next).toInt());
           }),
           0.1);
    std::printf("shown %lld of %d games, %d installed, %d need an update\n",
                qint64(state.gamesToShow().size()), kGames, kInstalled, state.sizeToNeedToUpdate());
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readAll().constData());
    return 0;
}
