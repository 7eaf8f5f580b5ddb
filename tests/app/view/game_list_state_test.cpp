// The catalogue state's pure rules: the filter, the plan rule, installation status and update
// count, the progress labels, what a publication changed, and finding a game's program.

#include "domain/model/game.h"
#include "domain/model/saved_game_binary.h"
#include "l10n/s.h"
#include "support/app_paths.h"
#include "support/user_folders.h"
#include "view/state/game_list_state.h"
#include "view/state/login_user_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using Ids = QList<qint64>;

// Builds a game with one entry per id in each list; the names are filler, since only the ids
// matter to the rules tested. Plans default to {1} and the latest version defaults to 1.0.0, and
// the filter and status tests rely on both defaults.
Game game(qint64 id, const Ids& sensors, const Ids& moves, const Ids& bodyParts,
          bool favorite = false, const Ids& plans = {1}, const QString& version = u"1.0.0"_s) {
    Game made;
    made.id = id;
    made.name = u"Game "_s + QString::number(id);
    made.isFavorite = favorite;
    for (const qint64 sensor : sensors)
        made.sensors.append(Sensor(sensor, u"s"_s, std::nullopt));
    for (const qint64 move : moves)
        made.moves.append(Move(move, u"m"_s, u"m"_s, std::nullopt, std::nullopt));
    for (const qint64 part : bodyParts)
        made.bodyParts.append(std::make_shared<const BodyPart>(part, u"b"_s, u"b"_s, std::nullopt));
    for (const qint64 plan : plans)
        made.plans.append(Plan{plan, false});
    // The latest published version. The status rule compares it with the version of the saved
    // record for the same game id.
    made.latestBinary.version = Version::parse(version);
    return made;
}

// Builds a saved-binary record. The path is empty unless given, so only the exeFile test points
// one at a real folder.
SavedGameBinary record(qint64 id, const QString& version, const QString& path = {}) {
    return SavedGameBinary{id, Version::parse(version), path};
}

// Collects the shown game ids in the order gamesToShow yields them. QCOMPARE on a QList is
// order-sensitive, so each expected list also fixes the order.
Ids shownIds(const GameListState& state) {
    Ids ids;
    for (const auto& shown : state.gamesToShow())
        ids.append(shown.game.id);
    return ids;
}

// The user id is fixed at 100. A nullopt plan is the "no plan" case of the plan rule.
UserPtr userWithPlan(std::optional<Plan> plan) {
    auto user = std::make_shared<User>();
    user->id = 100;
    user->plan = plan;
    return user;
}
} // namespace

// These optional types must be registered as metatypes before QTest::addColumn and QFETCH can
// carry them in data rows.
Q_DECLARE_METATYPE(std::optional<Plan>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<bool>)

class GameListStateTest : public QObject {
    Q_OBJECT

private slots:
    // Worked row "sensor and move must both pass": games 1 (sensor 2) and 2 (sensor 1) match
    // sensors {1,2}. Game 2's only move is 8, so move 7 keeps only game 1. Games 3 and 5 also hold
    // move 7 but drop out for their empty sensor or body-part list.
    void filterRule_data() {
        QTest::addColumn<Ids>("sensors");
        QTest::addColumn<Ids>("moves");
        QTest::addColumn<Ids>("bodyParts");
        QTest::addColumn<bool>("onlyFavorite");
        QTest::addColumn<Ids>("shown");
        // Games: 1 sensors [2,5] moves [7] parts [3], favourite; 2 sensors [1] moves [8]
        // parts [3,4]; 3 no sensors; 4 no moves; 5 no body parts.
        QTest::newRow("no filter: all but the games with an empty list")
            << Ids{} << Ids{} << Ids{} << false << Ids{1, 2};
        QTest::newRow("sensor ids {1,2} are alternatives")
            << Ids{1, 2} << Ids{} << Ids{} << false << Ids{1, 2};
        QTest::newRow("sensor and move must both pass")
            << Ids{1, 2} << Ids{7} << Ids{} << false << Ids{1};
        QTest::newRow("move not held by any game") << Ids{} << Ids{9} << Ids{} << false << Ids{};
        QTest::newRow("body part 4") << Ids{} << Ids{} << Ids{4} << false << Ids{2};
        QTest::newRow("favourites only") << Ids{} << Ids{} << Ids{} << true << Ids{1};
        // Game 1 is the only favourite that can be shown. Its sensors {2,5} miss sensor 1, so
        // nothing remains.
        QTest::newRow("favourites and a filter that hides it")
            << Ids{1} << Ids{} << Ids{} << true << Ids{};
    }
    // Both gamesToShow and gameWithSavedGameBinaries must list the same filtered games in the same
    // order. This holds even though no saved records exist here.
    void filterRule() {
        QFETCH(Ids, sensors);
        QFETCH(Ids, moves);
        QFETCH(Ids, bodyParts);
        QFETCH(bool, onlyFavorite);
        QFETCH(Ids, shown);
        GameListState state;
        // Game 3 is a favourite too, yet the "favourites only" row expects just game 1. An empty
        // sensor list hides a game even from the favourites view.
        state.games = {game(1, {2, 5}, {7}, {3}, true), game(2, {1}, {8}, {3, 4}),
                       game(3, {}, {7}, {3}, true), game(4, {1}, {}, {3}), game(5, {1}, {7}, {})};
        state.selectedSensorIds = sensors;
        state.selectedMoveIds = moves;
        state.selectedBodyPartIds = bodyParts;
        state.onlyFavorite = onlyFavorite;
        QCOMPARE(shownIds(state), shown);
        Ids paired;
        for (const auto& entry : state.gameWithSavedGameBinaries())
            paired.append(entry.game.id);
        QCOMPARE(paired, shown);
    }

    // The rows trace the rule. A premium user plan opens any game, including one with no plans. A
    // basic plan (id 1) opens a game only if the game lists plan 1, and with no plan and no
    // switched-in player the game is closed. Once a temporary auth exists, its premium flag opens
    // everything. Otherwise its plan id, when present, replaces the user's: id 2 opens game {2},
    // and id 3 closes game {1}. Without a plan id, the user's plan applies again.
    void planRule_data() {
        QTest::addColumn<std::optional<Plan>>("userPlan");
        QTest::addColumn<bool>("switchedIn");
        QTest::addColumn<std::optional<qint64>>("temporaryPlanId");
        QTest::addColumn<std::optional<bool>>("temporaryPremium");
        QTest::addColumn<Ids>("gamePlans");
        QTest::addColumn<bool>("open");
        // The first member is the plan id that games list. The second is the flag these rows treat
        // as premium.
        const std::optional<Plan> premium = Plan{2, true};
        const std::optional<Plan> basic = Plan{1, false};
        const std::optional<qint64> none;
        QTest::newRow("premium user, game of another plan")
            << premium << false << none << std::optional<bool>() << Ids{7} << true;
        QTest::newRow("premium user, game without plans")
            << premium << false << none << std::optional<bool>() << Ids{} << true;
        QTest::newRow("basic user, game of the plan")
            << basic << false << none << std::optional<bool>() << Ids{1, 2} << true;
        QTest::newRow("basic user, premium-only game")
            << basic << false << none << std::optional<bool>() << Ids{2} << false;
        QTest::newRow("no plan, no player: closed") << std::optional<Plan>() << false << none
                                                    << std::optional<bool>() << Ids{1, 2} << false;
        QTest::newRow("premium player opens everything for a basic user")
            << basic << true << std::optional<qint64>(1) << std::optional<bool>(true) << Ids{2}
            << true;
        QTest::newRow("player's plan id counts before the user's")
            << basic << true << std::optional<qint64>(2) << std::optional<bool>(false) << Ids{2}
            << true;
        QTest::newRow("player's plan id can close a game the user's plan opens")
            << basic << true << std::optional<qint64>(3) << std::optional<bool>(false) << Ids{1}
            << false;
        QTest::newRow("player without plan id: the user's plan")
            << basic << true << none << std::optional<bool>(false) << Ids{1} << true;
    }
    // Only the plan list of the game varies between rows, so the outcome depends on the plan rule
    // alone. The temporary auth is attached only in the switched-in rows.
    void planRule() {
        QFETCH(std::optional<Plan>, userPlan);
        QFETCH(bool, switchedIn);
        QFETCH(std::optional<qint64>, temporaryPlanId);
        QFETCH(std::optional<bool>, temporaryPremium);
        QFETCH(Ids, gamePlans);
        QFETCH(bool, open);
        LoginUserState login;
        login.user = userWithPlan(userPlan);
        if (switchedIn)
            login.temporaryAuth = TemporaryAuth{nullptr, 201, temporaryPlanId, temporaryPremium};
        QCOMPARE(GameListState::isOpenToUser(game(1, {1}, {1}, {1}, false, gamePlans), login),
                 open);
    }

    // Trace: game 1 is published at 1.0.0 and installed at 1.2.0, which counts as LATEST. Game 3
    // is published at 1.1.0 and its first record is 1.0.9, so it is NEEDED_TO_UPDATE; its later
    // 9.0.0 record does not change that. Game 4 has no record and is NOT_YET. The sensor filter
    // {1} hides game 2, whose only sensor is 2.
    void downloadStatusAndUpdateCount() {
        GameListState state;
        // 1 latest (installed newer), 2 needs an update but is hidden by the filter, 3 needs one,
        // 4 not installed; a second record of 3 is ignored.
        state.games = {game(1, {1}, {1}, {1}, false, {1}, u"1.0.0"_s),
                       game(2, {2}, {1}, {1}, false, {1}, u"2.0.0"_s),
                       game(3, {1}, {1}, {1}, false, {1}, u"1.1.0"_s), game(4, {1}, {1}, {1})};
        state.savedGameBinaries = {record(3, u"1.0.9"_s), record(1, u"1.2.0"_s),
                                   record(2, u"1.9.9"_s), record(3, u"9.0.0"_s)};
        state.selectedSensorIds = {1};
        QList<GameDownloadStatus> statuses;
        for (const auto& entry : state.gameWithSavedGameBinaries())
            statuses.append(entry.downloadStatus());
        QCOMPARE(statuses, (QList<GameDownloadStatus>{GameDownloadStatus::LATEST,
                                                      GameDownloadStatus::NEEDED_TO_UPDATE,
                                                      GameDownloadStatus::NOT_YET}));
        // The "all" list ignores the filter and keeps all four games.
        QCOMPARE(state.allGameWithSavedGameBinaries().size(), 4);
        // The count is 2 because game 2 (1.9.9 installed, 2.0.0 published) and game 3 both need
        // updating. Game 2 counts even though the filter hides it.
        QCOMPARE(state.sizeToNeedToUpdate(), 2);

        // startProgress returns a new state and leaves state untouched. canStartDownload answers
        // true for game 3 only once a progress entry exists for it, and stays false for game 4,
        // which has none.
        QVERIFY(!state.canStartDownload(3));
        const GameListState downloading = state.startProgress(3);
        QVERIFY(downloading.canStartDownload(3));
        QVERIFY(!downloading.canStartDownload(4));
        // A freshly started progress has no total length yet.
        QCOMPARE(downloading.gameProgress.value(3).totalBytes, std::nullopt);
        // Updating game 3's progress with nullopt makes canStartDownload false again for that
        // game.
        QVERIFY(!downloading.updateProgress(3, std::nullopt).canStartDownload(3));
    }

    // Rows expect received amounts rounded up to a whole MB, shown with one decimal (1 byte gives
    // "1.0MB"), and totals rounded up to hundredths of a GB (1,234,567,890 gives "1.24GB").
    // Percentages are rounded down. In the example, 12,345,678 / 1,234,567,890 falls just below
    // 0.01, so it shows "0%" while the ratio is still about 0.01.
    void progressLabels_data() {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total"); // -1: unknown
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<double>("ratio"); // -1: none, the bar moves
        QTest::newRow("example") << qint64(12'345'678) << qint64(1'234'567'890) << qint64(0)
                                 << u"13.0MB / 1.24GB"_s << u"0%"_s << QString() << 0.01;
        QTest::newRow("nothing yet") << qint64(0) << qint64(50'000'000) << qint64(0)
                                     << u"0.0MB / 0.05GB"_s << u"0%"_s << QString() << 0.0;
        QTest::newRow("one byte rounds up") << qint64(1) << qint64(1) << qint64(0)
                                            << u"1.0MB / 0.01GB"_s << u"100%"_s << QString() << 1.0;
        QTest::newRow("42.9% rounds down") << qint64(429) << qint64(1000) << qint64(0)
                                           << u"1.0MB / 0.01GB"_s << u"42%"_s << QString() << 0.429;
        QTest::newRow("exact gigabytes")
            << qint64(2'000'000'000) << qint64(3'000'000'000) << qint64(0) << u"2000.0MB / 3.00GB"_s
            << u"66%"_s << QString() << 0.667;
        // With 350 MB received against an announced 10 MB, the shown total rises to the received
        // amount. The share is capped at 100% and a ratio of 1.0.
        QTest::newRow("more than announced: total never below, at most 100%")
            << qint64(350'000'000) << qint64(10'000'000) << qint64(0) << u"350.0MB / 0.35GB"_s
            << u"100%"_s << QString() << 1.0;
        // A zero total counts as complete rather than dividing by zero.
        QTest::newRow("announced length 0") << qint64(0) << qint64(0) << qint64(0)
                                            << u"0.0MB / 0.00GB"_s << u"100%"_s << QString() << 1.0;
        // With no known length, the amount and rate share one line in both labels. rateLabel is
        // then empty, and no ratio is given, so the bar moves instead.
        QTest::newRow("unknown length: what has arrived and the rate")
            << qint64(26'000'000) << qint64(-1) << qint64(3'000'000) << u"26.0MB · 3.0 MB/s"_s
            << u"26.0MB · 3.0 MB/s"_s << QString() << -1.0;
        QTest::newRow("unknown length, no measure yet")
            << qint64(350'000'000) << qint64(-1) << qint64(0) << u"350.0MB"_s << u"350.0MB"_s
            << QString() << -1.0;
        QTest::newRow("known length: the rate on its own line")
            << qint64(26'000'000) << qint64(52'000'000) << qint64(3'000'000) << u"26.0MB / 0.06GB"_s
            << u"50%"_s << u"3.0 MB/s"_s << 0.5;
    }
    // The labels come from the loaded English strings, so the asset folder and S must be set up
    // before any label is read. S is reset afterwards so the next row or test starts clean.
    void progressLabels() {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(qint64, bytesPerSecond);
        QFETCH(QString, download);
        QFETCH(QString, update);
        QFETCH(QString, rate);
        QFETCH(double, ratio);
        AppPaths::setAssetsDir(TestSupport::useBuildAssets());
        S::load(QLocale(u"en"_s));
        GameDownloadProgress started;
        started.gameId = 1;
        // A total of -1 leaves totalBytes unset, which is the unknown-length case.
        if (total >= 0)
            started.totalBytes = total;
        started.bytesPerSecond = bytesPerSecond;
        // update returns a new progress carrying the received byte count.
        const GameDownloadProgress progress = started.update(received);
        QCOMPARE(progress.receivedBytes, received);
        QCOMPARE(progress.downloadProgressLabel(), download);
        QCOMPARE(progress.updateProgressLabel(), update);
        QCOMPARE(progress.rateLabel(), rate);
        const std::optional<double> shown = progress.progressRatio();
        QCOMPARE(shown.has_value(), ratio >= 0);
        if (shown)
            QVERIFY2(std::abs(*shown - ratio) < 0.001, qPrintable(QString::number(*shown)));
        S::resetForTesting();
    }

    // Rows expect minutes rounded up (60 s gives 1 min, 61 s gives 2 min). Hours are split into
    // hours and minutes (7,500 s gives 2 h 5 min). Rates under 1 MB/s are shown in KB/s rounded
    // up, so 850,001 gives 851. With no rate and no time left, the label is empty. The installing
    // flag replaces the rate and time altogether, in both languages.
    void rateLabels_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::addColumn<qint64>("secondsLeft"); // -1: unknown
        QTest::addColumn<bool>("installing");
        QTest::addColumn<QString>("label");
        QTest::newRow("example") << u"en"_s << qint64(4'200'000) << qint64(60) << false
                                 << u"4.2 MB/s · 1 min left"_s;
        QTest::newRow("61 s rounds up to 2 min")
            << u"en"_s << qint64(4'200'000) << qint64(61) << false << u"4.2 MB/s · 2 min left"_s;
        QTest::newRow("under a megabyte a second")
            << u"en"_s << qint64(850'001) << qint64(5) << false << u"851 KB/s · 5 s left"_s;
        QTest::newRow("hours") << u"en"_s << qint64(1'000'000) << qint64(7'500) << false
                               << u"1.0 MB/s · 2 h 5 min left"_s;
        QTest::newRow("length unknown: rate alone")
            << u"en"_s << qint64(2'000'000) << qint64(-1) << false << u"2.0 MB/s"_s;
        QTest::newRow("no measure yet") << u"en"_s << qint64(0) << qint64(-1) << false << QString();
        QTest::newRow("unpacking")
            << u"en"_s << qint64(0) << qint64(-1) << true << u"Installing..."_s;
        QTest::newRow("ja") << u"ja"_s << qint64(4'200'000) << qint64(3'600) << false
                            << u"4.2 MB/s · 残り1時間0分"_s;
        QTest::newRow("ja unpacking")
            << u"ja"_s << qint64(4'200'000) << qint64(3) << true << u"インストール中..."_s;
    }
    // The total is fixed and known, so only the rate, the time left and the installing flag vary.
    // A secondsLeft of -1 leaves the time unset.
    void rateLabels() {
        QFETCH(QString, language);
        QFETCH(qint64, bytesPerSecond);
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, installing);
        QFETCH(QString, label);
        AppPaths::setAssetsDir(TestSupport::useBuildAssets());
        S::load(QLocale(language));
        GameDownloadProgress progress;
        progress.totalBytes = 1'000'000'000;
        progress.bytesPerSecond = bytesPerSecond;
        if (secondsLeft >= 0)
            progress.secondsLeft = secondsLeft;
        progress.installing = installing;
        QCOMPARE(progress.rateLabel(), label);
        S::resetForTesting();
    }

    // A one-second clock change reports only DateTime, and the kShownGames mask does not include
    // DateTime. Editing a game's favourite flag and the updating map reports exactly those two
    // fields. Comparing a state with itself reports no fields.
    void changedFieldsTellATickFromAListChange() {
        GameListState before;
        before.games = {game(1, {1}, {1}, {1})};
        before.savedGameBinaries = {record(1, u"1.0.0"_s)};
        // GameListState is copied by value, so changing the copy leaves before as it was.
        GameListState tick = before;
        tick.dateTime = before.dateTime.addSecs(1);
        QCOMPARE(GameListState::changedFields(before, tick),
                 GameListState::Fields(GameListState::DateTime));
        QVERIFY(!(GameListState::changedFields(before, tick) & GameListState::kShownGames));

        GameListState favourite = before;
        favourite.games[0].isFavorite = true;
        favourite.gameUpdating.insert(1, true);
        QCOMPARE(GameListState::changedFields(before, favourite),
                 GameListState::Games | GameListState::GameUpdating);
        QCOMPARE(GameListState::changedFields(before, before), GameListState::Fields());
    }

    // The credit reads the graphic, program, planning and sound members of the staff role, in that
    // order. Missing names are printed as "null". The studio name does not appear in the credit.
    void creditAndPlans() {
        Game made = game(1, {1}, {1}, {1}, false, {1, 3});
        made.staffRole = StaffRole{u"Studio"_s, u"Aoi"_s, std::nullopt, u"Mika"_s, std::nullopt};
        QCOMPARE(made.credit(), u"Graphic: Aoi\nProgram: null\nPlanning: Mika\nSound: null"_s);
        // A game with plans {1,3} needs no upgrade for plan 3 but does for plan 2. A user with no
        // plan always needs one, as does any user for a game listing no plans.
        QVERIFY(!made.isNeededToUpgradePlan(3));
        QVERIFY(made.isNeededToUpgradePlan(2));
        QVERIFY(made.isNeededToUpgradePlan(std::nullopt));
        QVERIFY(game(2, {1}, {1}, {1}, false, {}).isNeededToUpgradePlan(1));
    }

    // Rows expect the program to sit directly in the install folder, with a lower-case ".exe"
    // ending matched case-sensitively. Any name ending in the crash handler's name is skipped,
    // sub-folders are not searched, and a directory whose name ends in ".exe" is accepted.
    void exeFile_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("program");
        QTest::newRow("the program")
            << QStringList{u"Game.exe"_s, u"Game_Data/app.info"_s} << u"Game.exe"_s;
        QTest::newRow("crash handler is passed over")
            << QStringList{u"UnityCrashHandler64.exe"_s, u"Game.exe"_s} << u"Game.exe"_s;
        QTest::newRow("only the crash handler")
            << QStringList{u"UnityCrashHandler64.exe"_s} << QString();
        QTest::newRow("a name ending in the crash handler's")
            << QStringList{u"MyUnityCrashHandler64.exe"_s} << QString();
        QTest::newRow("case counts") << QStringList{u"GAME.EXE"_s, u"Other.Exe"_s} << QString();
        QTest::newRow("program in a sub-folder") << QStringList{u"bin/Game.exe"_s} << QString();
        QTest::newRow("a folder named like a program")
            << QStringList{u"Tools.exe/readme.txt"_s} << u"Tools.exe"_s;
        QTest::newRow("empty folder") << QStringList{} << QString();
    }
    // Creates empty files inside a temporary "7-game" folder, then points a record at that folder.
    // The temporary directory and everything in it are removed when root goes out of scope.
    void exeFile() {
        QFETCH(QStringList, files);
        QFETCH(QString, program);
        QTemporaryDir root;
        const QString folder = root.path() + u"/7-game"_s;
        QVERIFY(QDir().mkpath(folder));
        for (const QString& file : files) {
            const QString path = folder + u'/' + file;
            // Making the parent path is what turns "Tools.exe" into a directory in the
            // folder-named-like-a-program row.
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
        }
        const SavedGameBinary installed = record(7, u"1.0.0"_s, folder);
        const std::optional<QString> found = installed.exeFile();
        if (program.isEmpty()) {
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        } else {
            QVERIFY(found);
            // The found path is compared in native separators, so the expectation converts the
            // joined path the same way.
            QCOMPARE(*found, QDir::toNativeSeparators(folder + u'/' + program));
        }
        // A folder that does not exist yields no program rather than an error.
        QVERIFY(!record(7, u"1.0.0"_s, root.path() + u"/gone"_s).exeFile());
    }
};

// The catalogue rules need no GUI application. Including the moc output is required because this
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(GameListStateTest)
#include "game_list_state_test.moc"
