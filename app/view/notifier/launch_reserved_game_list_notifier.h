#pragma once

#include "domain/model/game.h"
#include "domain/model/saved_game_binary.h"
#include "domain/repository/bookmark_repository.h"
#include "domain/repository/saved_game_binary_repository.h"
#include "view/notifier/state_notifier.h"
#include "view/state/game_list_state.h"
#include "view/state/launch_reserved_game_list_state.h"
#include "view/state/login_user_state.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class GameProcess;

// What the launch queue reads from the rest of the program. Each is optional; a missing one reads
// as an empty state.
struct LaunchQueueHooks {
    // The login session's current state: whose queue, which login the games receive.
    std::function<LoginUserState()> loginState;
    // The catalogue's current state: which games are installed.
    std::function<GameListState()> gameListState;
    // A game lost its installation record (its program could not be started): the catalogue shows
    // it as not installed from now on.
    std::function<void(qint64 gameId)> installationRemoved;
};

// The current player's launch queue and the game processes it runs one after another. A holder
// belongs to one login state: the container replaces it whenever the login session publishes,
// so consumers that keep one must fetch it again after every change of the login session.
class LaunchReservedGameListNotifier : public StateNotifier<LaunchReservedGameListState> {
    Q_OBJECT
public:
    LaunchReservedGameListNotifier(LaunchQueueHooks hooks,
                                   std::shared_ptr<BookmarkRepository> bookmarks,
                                   std::shared_ptr<SavedGameBinaryRepository> savedGameBinaries);

    // Loads the current user's queue; without a user nothing changes.
    QCoro::Task<void> sync();
    // Puts an installed game open to the user at the end of the queue (moving it there when it is
    // queued already); a game that is not installed or closed by the plan is ignored. Throws
    // ValidationException without a user.
    QCoro::Task<void> reserveLaunchGame(Game game);
    // Shows the new order at once, then stores it. Throws ValidationException without a user and
    // std::out_of_range for a position outside the queue.
    QCoro::Task<void> reorder(int oldPosition, int newPosition);
    // Takes the first occurrence of the game out of the queue; without a user nothing happens.
    QCoro::Task<void> deleteReserved(qint64 gameId);
    // Stores the queue, then loads it again; without a user nothing happens.
    QCoro::Task<void> saveBookmark(QList<qint64> gameIds);

    // Runs the queued games one after another, each after the previous one has exited, with the
    // game that runs in the state meanwhile. The first failure ends the run, and so does a stop;
    // the queue itself stays as it is.
    QCoro::Task<void> runGames();
    // Ends the game the run waits for with every process it started, and starts no other: the
    // run then fails with a message that says so.
    void stopRunningGame();
    // Runs one installed game; throws when it is not installed.
    QCoro::Task<void> runGame(qint64 gameId);
    // Starts the game's program with the login and waits for its exit, without a time limit
    // (stopRunningGame() ends it). A folder without a program is skipped. A program that cannot
    // be started loses its installation record and the folder its marker (the files stay), so the
    // game is offered for download again.
    QCoro::Task<void> runGameAsWindows(SavedGameBinary record);

protected:
    // Loads the queue.
    void start() override;

private:
    // Empty for a retired holder: it no longer reaches the rest of the program.
    LoginUserState loginState() const;
    GameListState gameListState() const;
    QList<qint64> queuedIds() const;
    QString gameName(qint64 gameId) const;

    LaunchQueueHooks hooks_;
    std::shared_ptr<BookmarkRepository> bookmarks_;
    std::shared_ptr<SavedGameBinaryRepository> savedGameBinaries_;
    // The game's processes while a run waits for them.
    QPointer<GameProcess> process_;
    bool stopRequested_ = false;
};
