/*
 * Keeps the current user's launch queue as a bookmark of game ids, stored through the bookmark
 * repository and reloaded after every save, and runs the queued games in order as child processes.
 * Every entry point reads the login through the hooks first; a retired holder reads an empty
 * login, so its edits and runs stop. runGames walks the ids, runGame looks up each installation
 * record, and runGameAsWindows starts the program and waits for it. stopRunningGame sets the stop
 * flag that the run checks and ends the process tree through process_.
 */
#include "view/notifier/launch_reserved_game_list_notifier.h"

#include "data/app_context.h"
#include "data/installation_marker.h"
#include "domain/exception/tovalin_exception.h"
#include "l10n/s.h"
#include "support/game_process.h"
#include "support/signal_wait.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>

namespace {
// A game session lasts as long as the player plays.
constexpr std::chrono::milliseconds kNoTimeLimit{-1};

// The message is read from S::current() at each call, so it is in the language current at the time
// of the throw.
ValidationException loginRequired() {
    return ValidationException(std::nullopt, std::nullopt,
                               S::current().validation__required(S::current().label__login()));
}
} // namespace

LaunchReservedGameListNotifier::LaunchReservedGameListNotifier(
    LaunchQueueHooks hooks, std::shared_ptr<BookmarkRepository> bookmarks,
    std::shared_ptr<SavedGameBinaryRepository> savedGameBinaries)
    : hooks_(std::move(hooks)), bookmarks_(std::move(bookmarks)),
      savedGameBinaries_(std::move(savedGameBinaries)) {}

void LaunchReservedGameListNotifier::start() {
    startOwned(sync());
}

LoginUserState LaunchReservedGameListNotifier::loginState() const {
    // A missing hook or a retired holder yields a default LoginUserState with no user, so every
    // method that checks the user treats the holder as logged out.
    return hooks_.loginState && !isRetired() ? hooks_.loginState() : LoginUserState{};
}

GameListState LaunchReservedGameListNotifier::gameListState() const {
    return hooks_.gameListState && !isRetired() ? hooks_.gameListState() : GameListState{};
}

QList<qint64> LaunchReservedGameListNotifier::queuedIds() const {
    // Until the first successful sync there is no bookmark, and the queue reads as empty.
    return state().bookmark ? state().bookmark->gameIds : QList<qint64>();
}

QString LaunchReservedGameListNotifier::gameName(qint64 gameId) const {
    // A linear scan of the catalogue; an id the catalogue does not hold gives an empty name for
    // the running entry.
    for (const Game& game : gameListState().games) {
        if (game.id == gameId)
            return game.name;
    }
    return {};
}

QCoro::Task<void> LaunchReservedGameListNotifier::sync() {
    const auto keep = keepAlive();
    const LoginUserState login = loginState();
    if (!login.user)
        co_return;
    // Find-or-create: after the first load the user always has a bookmark, even with nothing
    // queued.
    const Bookmark bookmark = co_await bookmarks_->findOrCreateByAppUserId(login.user->id);
    update([&](LaunchReservedGameListState& state) { state.bookmark = bookmark; });
}

QCoro::Task<void> LaunchReservedGameListNotifier::reserveLaunchGame(Game game) {
    if (isRetired())
        co_return;
    const LoginUserState login = loginState();
    if (!login.user)
        throw loginRequired();
    if (!GameListState::isOpenToUser(game, login))
        co_return;
    // A game still downloading has no record yet either.
    const QList<SavedGameBinary> installed = gameListState().savedGameBinaries;
    // The installed list comes from the catalogue's state, not from the repository.
    if (std::none_of(installed.cbegin(), installed.cend(),
                     [&](const SavedGameBinary& record) { return record.id == game.id; }))
        co_return;
    // removeAll then append moves an already queued game to the end: queue [3, 5, 7] with game 5
    // becomes [3, 7, 5].
    QList<qint64> ids = queuedIds();
    ids.removeAll(game.id);
    ids.append(game.id);
    // Not awaited here, so this coroutine ends before the store and the reload have run.
    startOwned(saveBookmark(ids));
}

QCoro::Task<void> LaunchReservedGameListNotifier::reorder(int oldPosition, int newPosition) {
    if (isRetired())
        co_return;
    if (!loginState().user)
        throw loginRequired();
    // Shown before it is stored, so a dragged entry does not jump back meanwhile.
    publish(state().reorderGameIds(oldPosition, newPosition));
    // Read after the publish, so the list stored is the reordered one just shown.
    startOwned(saveBookmark(queuedIds()));
}

QCoro::Task<void> LaunchReservedGameListNotifier::deleteReserved(qint64 gameId) {
    if (!loginState().user)
        co_return;
    QList<qint64> ids = queuedIds();
    // Only the first occurrence goes; an id not in the queue leaves the list as it was, and it is
    // still saved.
    ids.removeOne(gameId);
    startOwned(saveBookmark(ids));
}

QCoro::Task<void> LaunchReservedGameListNotifier::saveBookmark(QList<qint64> gameIds) {
    const auto keep = keepAlive();
    const LoginUserState login = loginState();
    if (!login.user)
        co_return;
    co_await bookmarks_->save(login.user->id, gameIds);
    // The reload makes the state show what the service stored, not the local list.
    co_await sync();
}

QCoro::Task<void> LaunchReservedGameListNotifier::runGames() {
    const auto keep = keepAlive();
    const QList<qint64> ids = queuedIds();
    // Cleared at each run's start, so a stop left over from an earlier run does not end this one.
    stopRequested_ = false;
    // Clears the running entry on every way out: the end of the loop, a throw or an early return.
    const auto runEnded = qScopeGuard(
        [this] { update([](LaunchReservedGameListState& state) { state.running.reset(); }); });
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // The login changed during the last game (a logout here or in another launcher, a player
        // switch): the rest of the queue belongs to a session that is over.
        if (isRetired()) {
            // Retired before any game ran: nothing has happened, so the run ends quietly; after a
            // game it is reported as a failure.
            if (i == 0)
                co_return;
            throw TovalinException(std::nullopt, S::current().error__login_changed());
        }
        // The position counts from one: the third of five games gives 3 and 5.
        const RunningGame running{ids[i], gameName(ids[i]), int(i + 1), int(ids.size())};
        update([&](LaunchReservedGameListState& state) { state.running = running; });
        QElapsedTimer ran;
        ran.start();
        co_await runGame(ids[i]);
        // A stop makes runGameAsWindows return early, so it is caught here; for a stop during game
        // 2 of 3, rest is true, and 2500 ms of play shows as 2 s.
        if (stopRequested_) {
            const bool rest = i + 1 < ids.size();
            throw TovalinException(std::nullopt,
                                   rest ? S::current().error__game_stopped_rest_not_started()
                                        : S::current().error__game_stopped(),
                                   u"Game " + QString::number(ids[i]) + u" was stopped after " +
                                       QString::number(ran.elapsed() / 1000) + u" s.");
        }
    }
}

void LaunchReservedGameListNotifier::stopRunningGame() {
    stopRequested_ = true;
    // Between games process_ is null, and only the flag acts: runGameAsWindows checks it before
    // starting the next program.
    if (process_)
        process_->stopTree();
}

QCoro::Task<void> LaunchReservedGameListNotifier::runGame(qint64 gameId) {
    const auto keep = keepAlive();
    const std::optional<SavedGameBinary> record = co_await savedGameBinaries_->findByGameId(gameId);
    if (!record)
        throw TovalinException(std::nullopt, S::current().error__needed_to_download_game());
    co_await runGameAsWindows(*record);
}

QCoro::Task<void> LaunchReservedGameListNotifier::runGameAsWindows(SavedGameBinary record) {
    const auto keep = keepAlive();
    const std::optional<QString> program = record.exeFile();
    // A record without a program returns without error, so the run moves on to the next game.
    if (!program)
        co_return;
    const AuthPtr stored = co_await AppContext::auth();
    if (!stored)
        throw UnauthorizedException(std::nullopt, S::current().error__unauthenticated());
    // Checked again after the wait for the stored login, since the holder may have been retired or
    // stopped meanwhile.
    if (isRetired() || stopRequested_)
        co_return;
    // A switched-in player plays under the player's own login.
    const LoginUserState login = loginState();
    const bool playerLogin = login.temporaryAuth && login.temporaryAuth->auth;
    const QString token = playerLogin ? login.temporaryAuth->auth->token : stored->token;

    // The token is the games' own contract: it goes on the command line and nowhere else.
    GameProcess process;
    process.setProgram(*program);
    process.setArguments({QStringLiteral("path="), u"tkn=" + token});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startTree();
    // Points at a local object; it is cleared before this frame ends, and a QPointer also nulls
    // itself when the object is destroyed.
    process_ = &process;
    // A start failure and an exit both end in NotRunning; the state is read anew after each
    // change, so none is missed between two waits.
    while (process.state() != QProcess::NotRunning)
        co_await Async::waitForSignal(&process, &QProcess::stateChanged, kNoTimeLimit);
    process_ = nullptr;
    if (stopRequested_)
        co_return;

    // The record and the marker go, so the catalogue offers the game for download again; the token
    // is masked wherever it appears in the reason, since the reason goes into the exception.
    if (process.error() == QProcess::FailedToStart) {
        co_await savedGameBinaries_->remove(record.id);
        InstallationMarker::remove(record.binaryPath);
        if (hooks_.installationRemoved && !isRetired())
            hooks_.installationRemoved(record.id);
        QString reason = process.errorString();
        if (!token.isEmpty())
            reason.replace(token, QStringLiteral("***"));
        throw TovalinException(std::nullopt, S::current().error_failed_to_launch_app(),
                               u"Game " + QString::number(record.id) + u" could not be started: " +
                                   reason);
    }
    // A crash reports the code the system gives it (the signal on Unix): the game was there and
    // ran, so its installation stays.
    const int code = process.exitCode();
    // Success is a normal exit with code 0; a crash or any other code throws but keeps the
    // installation.
    if (process.exitStatus() != QProcess::NormalExit || code != 0)
        throw TovalinException(std::nullopt, S::current().error__process_finished_with_error(code));
}
