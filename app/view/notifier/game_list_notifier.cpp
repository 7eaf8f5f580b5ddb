#include "view/notifier/game_list_notifier.h"

#include "data/app_context.h"
#include "data/binary_downloader.h"
#include "data/file_download.h"
#include "data/installation_marker.h"
#include "data/logger/logger.h"
#include "data/offline_catalogue.h"
#include "data/package_installation.h"
#include "data/package_unpacker.h"
#include "domain/exception/file_system_exception.h"
#include "domain/exception/game_install_exception.h"
#include "domain/exception/package_exception.h"
#include "domain/exception/transport_exception.h"
#include "domain/exception/unpack_cancelled_exception.h"
#include "support/async.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QtConcurrent>

#include <cmath>

namespace {
constexpr auto kProgressInterval = std::chrono::milliseconds(500);

// The files of a game's installation: "<id>-game" and its companions.
PackageInstallation::Files filesOf(const QString& folder, qint64 gameId) {
    return PackageInstallation::filesOf(folder, QString::number(gameId) + u"-game");
}

// The game whose installation an entry of the data folder named `stem` belongs to.
std::optional<qint64> gameOfStem(const QString& stem) {
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d+)-game$)"));
    const QRegularExpressionMatch match = pattern.match(stem);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

// Whether `path` lies inside `folder` (after resolving "." and ".."), not merely starts with its
// name.
bool liesInside(const QString& path, const QString& folder) {
    const QString cleanFolder = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QString cleanPath = QDir::cleanPath(QDir::fromNativeSeparators(path));
    return cleanPath.startsWith(cleanFolder + u'/');
}

// Whether an installation record still describes a runnable game in the data folder.
bool isIntact(const SavedGameBinary& record, const QString& folder) {
    return liesInside(record.binaryPathDir(), folder) &&
           QFileInfo(record.binaryPathDir()).isDir() && record.exeFile().has_value();
}

// What a reconciliation found in the data folder.
struct FolderReview {
    // Records whose installation is gone or can no longer start.
    QList<qint64> stale;
    // Complete installations without a record, as their markers describe them.
    QList<SavedGameBinary> adopted;
    // Leftovers that could not be removed now (a file held open); the next reconciliation tries
    // again.
    QStringList problems;
};

// Looks through `folder` off the UI thread: removes what interrupted downloads and installations
// left (restoring an installation whose swap was cut short), finds complete installations that
// lost their records, removes the archives of games that have no installation, and lists the
// records in `records` that no longer describe a runnable game. Games in `running` and those
// another launcher is working on (it holds their lock) are left alone.
// An update that crashed after its folder was swapped in and before its record was written
// leaves the new folder in place and the old one beside it: the old one, which the record still
// describes, is kept. Otherwise the folder in place is.
PackageUnpacker::Keep whichToKeep(const QList<SavedGameBinary>& records, qint64 gameId,
                                  const QString& target) {
    const auto record = std::find_if(records.cbegin(), records.cend(),
                                     [gameId](const SavedGameBinary& r) { return r.id == gameId; });
    if (record == records.cend())
        return PackageUnpacker::Keep::Current;
    const auto describes = [&record](const std::optional<SavedGameBinary>& marked) {
        return marked && marked->id == record->id && marked->version == record->version;
    };
    const bool current = describes(InstallationMarker::read(target));
    const bool old = describes(InstallationMarker::read(PackageUnpacker::oldDir(target)));
    return !current && old ? PackageUnpacker::Keep::Old : PackageUnpacker::Keep::Current;
}

FolderReview reviewFolder(const QString& folder, const QList<SavedGameBinary>& records,
                          const QSet<qint64>& recorded, const QSet<qint64>& running) {
    QSet<qint64> leftovers;
    QSet<qint64> archives;
    QSet<qint64> folders;
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        const QRegularExpressionMatch match = PackageInstallation::fileName().match(name);
        const std::optional<qint64> gameId =
            gameOfStem(match.hasMatch() ? match.captured(1) : name);
        if (!gameId || running.contains(*gameId))
            continue;
        const QString suffix = match.hasMatch() ? match.captured(2) : QString();
        if (suffix.isEmpty())
            folders.insert(*gameId);
        else if (suffix == u"zip")
            archives.insert(*gameId);
        else
            leftovers.insert(*gameId);
    }

    FolderReview review;
    const auto attempt = [&review](const std::function<void()>& removal) {
        try {
            removal();
        } catch (const FileSystemException& failure) {
            review.problems.append(failure.text());
        }
    };
    for (const qint64 gameId : std::as_const(leftovers)) {
        const PackageInstallation::Files files = filesOf(folder, gameId);
        QLockFile lock(files.lock);
        if (!lock.tryLock(0))
            continue;
        const QString target = files.target;
        attempt([&] {
            const QString part = files.archivePart;
            if (QFile::exists(part) && !QFile::remove(part))
                throw FileSystemException(FileSystemException::Kind::General,
                                          QStringLiteral("Cannot remove a partial download"), part,
                                          {});
            PackageUnpacker::discardLeftovers(target, whichToKeep(records, gameId, target));
        });
        if (QFileInfo(target).isDir())
            folders.insert(gameId);
    }

    QSet<qint64> installed = recorded;
    for (const qint64 gameId : std::as_const(folders)) {
        if (recorded.contains(gameId))
            continue;
        const QString target = GameListNotifier::installationPath(folder, gameId);
        const std::optional<SavedGameBinary> marked = InstallationMarker::read(target);
        if (marked && marked->id == gameId && marked->exeFile()) {
            review.adopted.append(*marked);
            installed.insert(gameId);
        }
    }

    // The archive of an installed game stays beside it; any other is a leftover.
    for (const qint64 gameId : std::as_const(archives)) {
        if (installed.contains(gameId))
            continue;
        const PackageInstallation::Files files = filesOf(folder, gameId);
        QLockFile lock(files.lock);
        if (!lock.tryLock(0))
            continue;
        attempt([&] {
            const QString archive = files.archive;
            if (!QFile::remove(archive))
                throw FileSystemException(FileSystemException::Kind::General,
                                          QStringLiteral("Cannot remove a package archive"),
                                          archive, {});
        });
    }

    for (const SavedGameBinary& record : records) {
        if (!running.contains(record.id) && !isIntact(record, folder))
            review.stale.append(record.id);
    }
    return review;
}
} // namespace

// One running download and installation of a game.
struct GameListNotifier::Job {
    qint64 gameId = 0;
    QString gameName;
    std::unique_ptr<PackageInstallation> installation;
    bool installing = false;

    bool isCancelled() const { return installation && installation->isCancelled(); }

    // The progress now, with a new sample in the rate window (so called once per refresh).
    GameDownloadProgress sampleProgress() {
        GameDownloadProgress progress;
        progress.gameId = gameId;
        if (!installation || !installation->isOpen())
            return progress;
        if (installing) {
            // While unpacking, the bar and the amounts follow the content written into place.
            progress.installing = true;
            const auto [written, total] = installation->unpacked();
            progress.totalBytes = total > 0 ? std::optional<qint64>(total) : installation->total();
            progress.receivedBytes =
                total > 0 ? written : installation->total().value_or(installation->received());
            return progress;
        }
        const PackageInstallation::Progress sampled = installation->sampleProgress();
        progress.totalBytes = sampled.total;
        progress.receivedBytes = sampled.received;
        progress.bytesPerSecond = sampled.bytesPerSecond;
        progress.secondsLeft = sampled.secondsLeft;
        return progress;
    }
};

GameListNotifier::GameListNotifier(GameListHooks hooks, std::shared_ptr<AppLogRepository> appLogs,
                                   std::shared_ptr<BookmarkRepository> bookmarks,
                                   std::shared_ptr<GameRepository> games,
                                   std::shared_ptr<SensorRepository> sensors,
                                   std::shared_ptr<MoveRepository> moves,
                                   std::shared_ptr<BodyPartRepository> bodyParts,
                                   std::shared_ptr<SavedGameBinaryRepository> savedGameBinaries,
                                   std::shared_ptr<BinaryDownloader> downloader)
    : hooks_(std::move(hooks)), appLogs_(std::move(appLogs)), bookmarks_(std::move(bookmarks)),
      games_(std::move(games)), sensors_(std::move(sensors)), moves_(std::move(moves)),
      bodyParts_(std::move(bodyParts)), savedGameBinaries_(std::move(savedGameBinaries)),
      downloader_(std::move(downloader)) {
    // Named for the screens' idle checks: the one timer that runs while nothing happens.
    clock_.setObjectName(QStringLiteral("catalogueClock"));
    clock_.setInterval(std::chrono::seconds(1));
    connect(&clock_, &QTimer::timeout, this, [this] {
        if (isRetired()) {
            clock_.stop();
            return;
        }
        edit([](GameListState& state) { state.dateTime = QDateTime::currentDateTime(); });
        // The clock's tick also times the regular look for catalogue changes: no timer of its
        // own wakes the program.
        startOwned(refreshIfOlderThan(refreshAges().every));
    });
    progressRefresh_.setObjectName(QStringLiteral("downloadProgressRefresh"));
    progressRefresh_.setInterval(kProgressInterval);
    connect(&progressRefresh_, &QTimer::timeout, this, [this] { refreshProgress(); });
}

GameListNotifier::~GameListNotifier() = default;

void GameListNotifier::start() {
    startOwned(reset());
    startOwned(init());
    startOwned(updateDateTime());
}

void GameListNotifier::publishState(GameListState next) {
    const GameListState::Fields fields = GameListState::changedFields(state(), next);
    if (!fields || isRetired())
        return;
    lastChangedFields_ = fields;
    publish(std::move(next));
    emit fieldsChanged(fields);
}

LoginUserState GameListNotifier::loginState() const {
    // A retired holder calls out to nothing: the container it would ask may be gone.
    return hooks_.loginState && !isRetired() ? hooks_.loginState() : LoginUserState{};
}

QCoro::Task<void> GameListNotifier::reset() {
    edit([](GameListState& state) {
        state.games = {};
        state.sensors = {};
        state.moves = {};
        state.bodyParts = {};
        state.selectedSensorIds = {};
        state.selectedMoveIds = {};
        state.selectedBodyPartIds = {};
        state.onlyFavorite = false;
    });
    // Offline the criteria dialogs are closed: nothing to ask for.
    if (loginState().offline)
        co_return;
    startOwned(loadSensors());
    startOwned(loadMoves());
    startOwned(loadBodyParts());
}

QCoro::Task<void> GameListNotifier::loadSensors() {
    const auto keep = keepAlive();
    const QList<Sensor> sensors = co_await sensors_->list();
    edit([&](GameListState& state) { state.sensors = sensors; });
}

QCoro::Task<void> GameListNotifier::loadMoves() {
    const auto keep = keepAlive();
    const QList<Move> moves = co_await moves_->list();
    edit([&](GameListState& state) { state.moves = moves; });
}

QCoro::Task<void> GameListNotifier::loadBodyParts() {
    const auto keep = keepAlive();
    const QList<BodyPartPtr> bodyParts = co_await bodyParts_->list();
    edit([&](GameListState& state) { state.bodyParts = bodyParts; });
}

QCoro::Task<void> GameListNotifier::init() {
    const auto keep = keepAlive();
    if (loginState().offline) {
        co_await initOffline();
        co_return;
    }
    const quint64 generation = ++searchGeneration_;
    const GameListState current = state();
    const QList<Game> games =
        co_await games_->search(current.selectedBodyPartIds, current.selectedMoveIds,
                                current.onlyFavorite, current.selectedSensorIds);
    // A search started since (a later login or language) has the newer catalogue.
    if (generation != searchGeneration_)
        co_return;
    loadedAt_.start();
    edit([&](GameListState& state) { state.games = games; });
    startOwned(sync());
    const bool whole = current.selectedBodyPartIds.isEmpty() && current.selectedMoveIds.isEmpty() &&
                       current.selectedSensorIds.isEmpty() && !current.onlyFavorite;
    if (whole)
        startOwned(keepOfflineCopy(games));
}

QCoro::Task<void> GameListNotifier::keepOfflineCopy(QList<Game> games) {
    const auto keep = keepAlive();
    const LoginUserState login = loginState();
    // The copy is the facility's own: a switched-in player's catalogue is not what a later start
    // with the stored login may show.
    if (!login.user || login.temporaryAuth || isRetired())
        co_return;
    const AuthPtr stored = co_await AppContext::storedAuth();
    if (!stored)
        co_return;
    // Named, not temporaries of the awaited expression: g++ 12 destroys those twice.
    OfflineCatalogue copy = OfflineCatalogue::of(*login.user, std::move(games), stored->token);
    QCoro::Task<void> saving = OfflineCatalogue::save(std::move(copy));
    co_await std::move(saving);
}

QCoro::Task<void> GameListNotifier::initOffline() {
    const auto keep = keepAlive();
    const quint64 generation = ++searchGeneration_;
    const std::optional<OfflineCatalogue> copy = co_await OfflineCatalogue::loadForStoredLogin();
    const QSet<qint64> installed = co_await savedGameBinaries_->recordedGameIds();
    if (generation != searchGeneration_)
        co_return;
    const LoginUserState login = loginState();
    QList<Game> games;
    if (copy) {
        for (const Game& game : copy->games) {
            if (installed.contains(game.id) && GameListState::isOpenToUser(game, login))
                games.append(game);
        }
    }
    edit([&](GameListState& state) { state.games = games; });
    startOwned(sync());
}

QCoro::Task<void> GameListNotifier::refreshIfOlderThan(std::chrono::milliseconds age) {
    const auto keep = keepAlive();
    if (loginState().offline || refreshing_ || !loadedAt_.isValid() ||
        std::chrono::milliseconds(loadedAt_.elapsed()) < age)
        co_return;
    refreshing_ = true;
    try {
        co_await init();
    } catch (const TransportException& failure) {
        // Counted from now: a service that cannot be reached is not asked again at every tick.
        loadedAt_.start();
        log().info(u"The catalogue could not be looked at again: " +
                   QString::fromUtf8(failure.what()));
    } catch (...) {
        refreshing_ = false;
        throw;
    }
    refreshing_ = false;
}

QCoro::Task<void> GameListNotifier::refreshOnActivation() {
    co_await refreshIfOlderThan(refreshAges().whenActivated);
}

GameListNotifier::RefreshAges GameListNotifier::refreshAges() {
    return refreshAgesForTesting().value_or(RefreshAges{kRefreshWhenActivatedAfter, kRefreshEvery});
}

std::optional<GameListNotifier::RefreshAges>& GameListNotifier::refreshAgesForTesting() {
    static std::optional<RefreshAges> ages;
    return ages;
}

void GameListNotifier::setRefreshAgesForTesting(std::optional<RefreshAges> ages) {
    refreshAgesForTesting() = ages;
}

QCoro::Task<void> GameListNotifier::setSensorIds(QList<qint64> ids) {
    const auto keep = keepAlive();
    edit([&](GameListState& state) { state.selectedSensorIds = ids; });
    co_await sync();
}

QCoro::Task<void> GameListNotifier::setMoveIds(QList<qint64> ids) {
    const auto keep = keepAlive();
    edit([&](GameListState& state) { state.selectedMoveIds = ids; });
    co_await sync();
}

QCoro::Task<void> GameListNotifier::setBodyPartIds(QList<qint64> ids) {
    const auto keep = keepAlive();
    edit([&](GameListState& state) { state.selectedBodyPartIds = ids; });
    co_await sync();
}

QCoro::Task<void> GameListNotifier::toggleOnlyFavorite(std::optional<bool> value) {
    const auto keep = keepAlive();
    edit([&](GameListState& state) { state.onlyFavorite = value.value_or(!state.onlyFavorite); });
    co_await sync();
}

QCoro::Task<void> GameListNotifier::resetFiltering() {
    edit([](GameListState& state) {
        state.selectedSensorIds = {};
        state.selectedMoveIds = {};
        state.selectedBodyPartIds = {};
        state.onlyFavorite = false;
    });
    startOwned(sync());
    co_return;
}

QCoro::Task<void> GameListNotifier::toggleFavorite(qint64 gameId) {
    if (loginState().offline)
        co_return;
    QList<Game> games = state().games;
    for (Game& game : games) {
        if (game.id != gameId)
            continue;
        game.isFavorite = !game.isFavorite;
        games_->favorite(gameId, game.isFavorite);
    }
    edit([&](GameListState& state) { state.games = games; });
    co_return;
}

QCoro::Task<void> GameListNotifier::updateDateTime() {
    if (!isRetired())
        clock_.start();
    co_return;
}

QString GameListNotifier::installationPath(const QString& folder, qint64 gameId) {
    return folder + u'/' + QString::number(gameId) + u"-game";
}

QCoro::Task<QString> GameListNotifier::documentDir() {
    co_return co_await PackageInstallation::dataFolder();
}

QCoro::Task<void> GameListNotifier::gameDlHistory(qint64 gameId) {
    const LoginUserState login = loginState();
    if (login.user && !isRetired())
        appLogs_->saveGameDlHistory(login.user->id, gameId);
    co_return;
}

QCoro::Task<void> GameListNotifier::downloadBinary(qint64 gameId,
                                                   std::function<void()> onCompleted) {
    const auto keep = keepAlive();
    // Offline nothing can be downloaded; the tiles say so.
    if (state().canStartDownload(gameId) || jobs_.contains(gameId) || loginState().offline)
        co_return;
    publishState(state().startProgress(gameId));
    auto job = std::make_shared<Job>();
    job->gameId = gameId;
    job->gameName = QString::number(gameId);
    jobs_.insert(gameId, job);

    std::exception_ptr failure;
    try {
        const QList<Game>& games = state().games;
        const auto found = std::find_if(games.cbegin(), games.cend(),
                                        [gameId](const Game& game) { return game.id == gameId; });
        if (found == games.cend())
            throw std::out_of_range("No game " + std::to_string(gameId) + " in the catalogue");
        const Game game = *found;
        job->gameName = game.name;
        startOwned(gameDlHistory(gameId));

        // (Nothing waits here: no cancel can come before the installation exists.)
        const QString folder = co_await documentDir();
        job->installation = std::make_unique<PackageInstallation>(
            downloader_, game.latestBinary.binaryUrl.toString(), filesOf(folder, gameId));
        // Two launchers on this machine must not write the same files.
        if (!job->installation->lock())
            throw InstallationBusyException(job->installation->files().lock);
        co_await job->installation->open();
        GameDownloadProgress opened;
        opened.gameId = gameId;
        opened.totalBytes = job->installation->total();
        edit([&](GameListState& state) { state.gameProgress.insert(gameId, opened); });
        if (!progressRefresh_.isActive())
            progressRefresh_.start();
        startOwned(receiveAndInstall(job, game, folder, std::move(onCompleted)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        endJob(job, failure);
}

QCoro::Task<void> GameListNotifier::receiveAndInstall(std::shared_ptr<Job> job, Game game,
                                                      QString folder,
                                                      std::function<void()> onCompleted) {
    const auto keep = keepAlive();
    std::exception_ptr failure;
    try {
        co_await job->installation->receive();
        job->installing = true;
        refreshProgress();
        const SavedGameBinary record = co_await locateGameBinary(job, game, folder);
        co_await saveBinary(record);
        co_await removeOldInstallation(record.binaryPath);
    } catch (...) {
        failure = std::current_exception();
    }
    // The archive is kept only beside the installation it made; a failed one would hold the space
    // the user needs.
    const QString archive = job->installation->files().archive;
    if (failure && job->installation->hasArchive() && !QFile::remove(archive))
        log().info(u"The archive of a failed installation stays until the next reconciliation: " +
                   archive);
    endJob(job, failure);
    if (onCompleted && !isRetired())
        onCompleted();
}

QCoro::Task<SavedGameBinary> GameListNotifier::locateGameBinary(std::shared_ptr<Job> job, Game game,
                                                                QString folder) {
    const QString target = installationPath(folder, game.id);
    const SavedGameBinary record{
        .id = game.id, .version = game.latestBinary.version, .binaryPath = target};
    // Last into the unpacked folder: once in place, the folder counts as complete even if its
    // record were lost. The folder it replaces stays until the record is written, so that a crash
    // in between goes back to the installation the record still describes.
    PackageUnpacker::Swap swap;
    const auto markerFailure = std::make_shared<QString>();
    swap.beforeSwap = [record, markerFailure](const QString& unpacked) {
        try {
            InstallationMarker::write(record, unpacked);
        } catch (const FileSystemException& failure) {
            *markerFailure = failure.text();
        }
    };
    swap.keepOld = true;
    co_await job->installation->unpack(std::move(swap));
    if (!markerFailure->isEmpty())
        log().info(u"The installation stays without a marker: " + *markerFailure);
    if (!record.exeFile()) {
        // Nothing could start it: no installation, and none of an earlier version either, whose
        // folder it has replaced.
        QDir(target).removeRecursively();
        co_await removeOldInstallation(target);
        co_await savedGameBinaries_->remove(game.id);
        throw PackageWithoutProgramException(target);
    }
    co_return record;
}

QCoro::Task<void> GameListNotifier::removeOldInstallation(QString target) {
    const auto keep = keepAlive();
    // Thousands of files must not stall the window.
    QFuture<QString> removal = QtConcurrent::run([target] {
        try {
            PackageUnpacker::removeOld(target);
            return QString();
        } catch (const FileSystemException& failure) {
            return failure.text();
        }
    });
    const QString problem = co_await removal;
    if (!problem.isEmpty())
        log().info(u"A replaced installation stays until the next reconciliation: " + problem);
}

QCoro::Task<void> GameListNotifier::saveBinary(SavedGameBinary record) {
    const auto keep = keepAlive();
    co_await savedGameBinaries_->save(record);
    QList<qint64> ids;
    for (const Game& game : state().games)
        ids.append(game.id);
    const QList<SavedGameBinary> records = co_await savedGameBinaries_->findByGameIds(ids);
    edit([&](GameListState& state) { state.savedGameBinaries = records; });
}

void GameListNotifier::endJob(const std::shared_ptr<Job>& job, std::exception_ptr failure) {
    if (jobs_.value(job->gameId) == job)
        jobs_.remove(job->gameId);
    const bool cancelled = job->isCancelled();
    // Lets go of the download and the lock.
    job->installation.reset();
    edit([&](GameListState& state) {
        state.gameProgress.remove(job->gameId);
        state.gameUpdating.remove(job->gameId);
    });
    if (jobs_.isEmpty())
        progressRefresh_.stop();
    emit downloadEnded(job->gameId);
    if (!failure || cancelled)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const DownloadCancelledException&) {
        return;
    } catch (const UnpackCancelledException&) {
        return;
    } catch (...) {
    }
    throw GameInstallException(job->gameName, failure, Async::describe(failure));
}

void GameListNotifier::refreshProgress() {
    if (jobs_.isEmpty()) {
        progressRefresh_.stop();
        return;
    }
    edit([this](GameListState& state) {
        for (const auto& job : std::as_const(jobs_)) {
            if (job->installation && job->installation->isOpen())
                state.gameProgress.insert(job->gameId, job->sampleProgress());
        }
    });
}

QCoro::Task<void> GameListNotifier::updateBinary(qint64 gameId) {
    edit([gameId](GameListState& state) { state.gameUpdating.insert(gameId, true); });
    startOwned(gameDlHistory(gameId));
    // The holder outlives the download it starts, so the completion may use it.
    std::function<void()> onCompleted = [this, gameId] {
        edit([gameId](GameListState& state) { state.gameUpdating.remove(gameId); });
    };
    startOwned(downloadBinary(gameId, std::move(onCompleted)));
    co_return;
}

QCoro::Task<void> GameListNotifier::updateAllBinaries() {
    // The games shown under the current filter; the bar's count also counts hidden ones.
    const GameSelection all = state().gameWithSavedGameBinaries();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const qint64 gameId = all.game(i).id;
        if (all.downloadStatus(i) == GameDownloadStatus::NEEDED_TO_UPDATE &&
            !state().canStartDownload(gameId))
            startOwned(updateBinary(gameId));
    }
    co_return;
}

void GameListNotifier::cancelDownload(qint64 gameId) {
    const std::shared_ptr<Job> job = jobs_.value(gameId);
    if (job && job->installation)
        job->installation->cancel();
}

void GameListNotifier::forgetInstallation(qint64 gameId) {
    edit([gameId](GameListState& state) {
        state.savedGameBinaries.removeIf(
            [gameId](const SavedGameBinary& record) { return record.id == gameId; });
    });
}

QCoro::Task<void> GameListNotifier::sync() {
    const auto keep = keepAlive();
    QList<qint64> ids;
    for (const Game& game : state().games)
        ids.append(game.id);
    const QList<SavedGameBinary> records = co_await savedGameBinaries_->findByGameIds(ids);
    const QSet<qint64> recorded = co_await savedGameBinaries_->recordedGameIds();
    const QString folder = co_await documentDir();

    // Games this launcher is installing right now are left alone: their folder is being swapped.
    QSet<qint64> running;
    for (auto it = jobs_.cbegin(); it != jobs_.cend(); ++it)
        running.insert(it.key());
    // Listing thousands of folders must not stall the window.
    // Named, not a temporary of the awaited expression: g++ 12 destroys those twice.
    QFuture<FolderReview> reviewed = QtConcurrent::run([records, recorded, folder, running] {
        return reviewFolder(folder, records, recorded, running);
    });
    const FolderReview review = co_await reviewed;

    for (const QString& problem : review.problems)
        log().info(u"A leftover stays until the next reconciliation: " + problem);
    for (const SavedGameBinary& record : review.adopted) {
        log().info(u"Installation found again from its marker: " + record.toString());
        co_await savedGameBinaries_->save(record);
    }
    for (const qint64 gameId : review.stale) {
        co_await savedGameBinaries_->remove(gameId);
        const LoginUserState login = loginState();
        if (!login.user || isRetired())
            continue;
        const qint64 userId = login.user->id;
        const Bookmark bookmark = co_await bookmarks_->findOrCreateByAppUserId(userId);
        QList<qint64> queue = bookmark.gameIds;
        if (queue.removeOne(gameId))
            co_await bookmarks_->save(userId, queue);
    }

    const QList<SavedGameBinary> kept = co_await savedGameBinaries_->findByGameIds(ids);
    edit([&](GameListState& state) { state.savedGameBinaries = kept; });
    if (hooks_.syncLaunchQueue && !isRetired())
        hooks_.syncLaunchQueue();
}
