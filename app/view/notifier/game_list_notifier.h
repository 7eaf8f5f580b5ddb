#pragma once

#include "domain/repository/app_log_repository.h"
#include "domain/repository/body_part_repository.h"
#include "domain/repository/bookmark_repository.h"
#include "domain/repository/game_repository.h"
#include "domain/repository/move_repository.h"
#include "domain/repository/saved_game_binary_repository.h"
#include "domain/repository/sensor_repository.h"
#include "view/notifier/state_notifier.h"
#include "view/state/game_list_state.h"
#include "view/state/login_user_state.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class BinaryDownloader;

// What the catalogue reads from and starts in the rest of the program. Each is optional.
struct GameListHooks {
    // The login session's current state: who downloads, whose launch queue is cleaned up.
    std::function<LoginUserState()> loginState;
    // After every reconciliation: the launch queue reconciles too.
    std::function<void()> syncLaunchQueue;
};

// The game catalogue of the home screen: loading and filtering, favourites, the clock of the
// animated icons, and the game packages (download, update, installation, reconciliation with what
// is on disk).
class GameListNotifier : public StateNotifier<GameListState> {
    Q_OBJECT
public:
    GameListNotifier(GameListHooks hooks, std::shared_ptr<AppLogRepository> appLogs,
                     std::shared_ptr<BookmarkRepository> bookmarks,
                     std::shared_ptr<GameRepository> games,
                     std::shared_ptr<SensorRepository> sensors,
                     std::shared_ptr<MoveRepository> moves,
                     std::shared_ptr<BodyPartRepository> bodyParts,
                     std::shared_ptr<SavedGameBinaryRepository> savedGameBinaries,
                     std::shared_ptr<BinaryDownloader> downloader);
    ~GameListNotifier() override;

    // The fields the last publication changed (also while its `changed` is being emitted).
    GameListState::Fields lastChangedFields() const { return lastChangedFields_; }
    // The session runs offline: the catalogue is the offline copy's, and nothing is downloaded.
    bool isOffline() const { return loginState().offline; }

    // Clears the catalogue, the criteria and the filter, then starts loading the three criteria
    // lists (none while the session is offline).
    QCoro::Task<void> reset();
    // Loads the catalogue, then starts the reconciliation. The full catalogue of the facility's
    // own login is also kept as the offline copy. While the session is offline the catalogue is
    // that copy's installed games that are open to the user.
    QCoro::Task<void> init();
    // Looks for changes of the catalogue (a version published since the last load) when that load
    // is at least `age` old, keeping everything else: the grid keeps its rows, the filter, the
    // queue and running downloads go on. A failure to reach the service is logged; the next
    // refresh tries again.
    QCoro::Task<void> refreshIfOlderThan(std::chrono::milliseconds age);
    // The window came back to the front: refreshes when the last load is
    // kRefreshWhenActivatedAfter old.
    QCoro::Task<void> refreshOnActivation();
    static constexpr std::chrono::minutes kRefreshWhenActivatedAfter{10};
    // While the launcher runs, the catalogue is looked at again this often.
    static constexpr std::chrono::minutes kRefreshEvery{30};
    struct RefreshAges {
        std::chrono::milliseconds whenActivated;
        std::chrono::milliseconds every;
    };
    static void setRefreshAgesForTesting(std::optional<RefreshAges> ages);
    QCoro::Task<void> setSensorIds(QList<qint64> ids);
    QCoro::Task<void> setMoveIds(QList<qint64> ids);
    QCoro::Task<void> setBodyPartIds(QList<qint64> ids);
    // Sets the favourites-only filter, or flips it without a value.
    QCoro::Task<void> toggleOnlyFavorite(std::optional<bool> value = std::nullopt);
    QCoro::Task<void> resetFiltering();
    // Flips the mark at once and tells the service without waiting.
    QCoro::Task<void> toggleFavorite(qint64 gameId);
    // Starts the clock: `dateTime` is renewed every second for the life of the holder.
    QCoro::Task<void> updateDateTime();

    // Downloads and installs the game's latest package. Ignored while a download of the game
    // runs. Completes once the answer's head has arrived; the transfer and the installation go
    // on, and `onCompleted` runs after a successful installation.
    QCoro::Task<void> downloadBinary(qint64 gameId, std::function<void()> onCompleted = {});
    // A download of the latest version that replaces the installed one; flagged meanwhile.
    QCoro::Task<void> updateBinary(qint64 gameId);
    // Starts an update of every shown game whose installed version is older.
    QCoro::Task<void> updateAllBinaries();
    // Stops a running download or update of the game: nothing is installed, nothing is told, the
    // previous installation stays.
    void cancelDownload(qint64 gameId);
    // Shows the game as not installed at once: its installation record was just removed.
    void forgetInstallation(qint64 gameId);
    // Reports a download to the platform's usage history when someone is logged in.
    QCoro::Task<void> gameDlHistory(qint64 gameId);
    // Reconciles the installation records with the files: records of games whose folder or
    // program is gone, or that lie outside the data folder, are removed (and the game leaves the
    // current user's launch queue); leftovers of interrupted installations are cleaned up.
    QCoro::Task<void> sync();

    // The folder that holds the packages and installations, created when missing.
    static QCoro::Task<QString> documentDir();
    // The installation folder of a game in `folder`.
    static QString installationPath(const QString& folder, qint64 gameId);

signals:
    // The same publication as `changed`, with the fields it changed.
    void fieldsChanged(GameListState::Fields fields);
    // A download of the game ended: installed, failed or cancelled.
    void downloadEnded(qint64 gameId);

protected:
    // Reset, load, start the clock.
    void start() override;

private:
    struct Job;

    void publishState(GameListState next);
    template <typename Edit> void edit(Edit&& change) {
        GameListState next = state();
        change(next);
        publishState(std::move(next));
    }

    QCoro::Task<void> initOffline();
    QCoro::Task<void> keepOfflineCopy(QList<Game> games);
    QCoro::Task<void> loadSensors();
    QCoro::Task<void> loadMoves();
    QCoro::Task<void> loadBodyParts();
    QCoro::Task<void> receiveAndInstall(std::shared_ptr<Job> job, Game game, QString folder,
                                        std::function<void()> onCompleted);
    // Unpacks the received package into the game's installation folder; the new record.
    QCoro::Task<SavedGameBinary> locateGameBinary(std::shared_ptr<Job> job, Game game,
                                                  QString folder);
    QCoro::Task<void> saveBinary(SavedGameBinary record);
    // Removes the folder an installation replaced, once its record is written (off the window's
    // thread); what stays is logged and left to the next reconciliation.
    QCoro::Task<void> removeOldInstallation(QString target);
    // Ends the job: its progress and update flag are cleared. A failure other than a cancel is
    // rethrown, naming the game.
    void endJob(const std::shared_ptr<Job>& job, std::exception_ptr failure);
    void refreshProgress();
    LoginUserState loginState() const;

    GameListHooks hooks_;
    std::shared_ptr<AppLogRepository> appLogs_;
    std::shared_ptr<BookmarkRepository> bookmarks_;
    std::shared_ptr<GameRepository> games_;
    std::shared_ptr<SensorRepository> sensors_;
    std::shared_ptr<MoveRepository> moves_;
    std::shared_ptr<BodyPartRepository> bodyParts_;
    std::shared_ptr<SavedGameBinaryRepository> savedGameBinaries_;
    std::shared_ptr<BinaryDownloader> downloader_;

    GameListState::Fields lastChangedFields_;
    QTimer clock_;
    QTimer progressRefresh_;
    QHash<qint64, std::shared_ptr<Job>> jobs_;
    // The newest catalogue search; an older one that answers late publishes nothing.
    static RefreshAges refreshAges();
    static std::optional<RefreshAges>& refreshAgesForTesting();

    quint64 searchGeneration_ = 0;
    // Since the catalogue was last loaded; not started before the first load.
    QElapsedTimer loadedAt_;
    bool refreshing_ = false;
};
