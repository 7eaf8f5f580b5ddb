/*
 * Builds the module's repositories and state holders on first request and keeps them in one
 * Entries record owned by the container. Holders get hook lambdas that capture the container and
 * fetch other holders through its accessors only when a hook runs, so creating one holder does not
 * build the holders its hooks reach. The login session drives most of the rest: each change it
 * publishes replaces the launch queue, and its reload hook refreshes the catalogue, notices,
 * launcher update and profile. The catalogue is skipped when it was already loaded for the same
 * account, player and language. The destructor retires every holder that exists, so operations
 * still running stop calling back into the container.
 */
#include "providers.h"

#include "data/api/api_client.h"
#include "data/binary_downloader.h"
#include "data/repository/app_log_repository_impl.h"
#include "data/repository/body_part_repository_impl.h"
#include "data/repository/bookmark_repository_impl.h"
#include "data/repository/facility_repository_impl.h"
#include "data/repository/game_repository_impl.h"
#include "data/repository/information_repository_impl.h"
#include "data/repository/move_repository_impl.h"
#include "data/repository/platform_info_repository_impl.h"
#include "data/repository/saved_game_binary_repository_impl.h"
#include "data/repository/sensor_repository_impl.h"
#include "data/repository/user_repository_impl.h"
#include "support/async.h"
#include "view/notifier/facility_profile_state_notifier.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/information_notifier.h"
#include "view/notifier/launch_reserved_game_list_notifier.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"
#include "view/notifier/menu_bar_state_notifier.h"
#include "view/notifier/platform_info_state_notifier.h"
#include "view/notifier/profile_notifier.h"
#include "view/notifier/replaceable_entry.h"

#include <QCoreApplication>

#include <optional>

// What the catalogue's answers depend on: the account loaded by the session's last reload (a new
// record each time), the player switched in and the language.
struct Providers::CatalogueSession {
    // Compared by address only and never dereferenced here: each reload gives a new account
    // record, so an equal address means the same load.
    const User* user = nullptr;
    // The app user id of the temporary authorization, or empty when there is none.
    std::optional<qint64> player;
    std::optional<Language> language;

    // Member-wise comparison; loadGameListForSession skips a reload only when all three members
    // match.
    bool operator==(const CatalogueSession&) const = default;
};

// Every entry starts empty and is filled by the accessor of the same name; a test setter that
// fills a repository earlier keeps its object, because the accessor only fills empty entries.
struct Providers::Entries {
    std::shared_ptr<UserRepository> userRepository;
    std::shared_ptr<FacilityRepository> facilityRepository;
    std::shared_ptr<BodyPartRepository> bodyPartRepository;
    std::shared_ptr<MoveRepository> moveRepository;
    std::shared_ptr<SensorRepository> sensorRepository;
    std::shared_ptr<GameRepository> gameRepository;
    std::shared_ptr<AppLogRepository> appLogRepository;
    std::shared_ptr<InformationRepository> informationRepository;
    std::shared_ptr<PlatformInfoRepository> platformInfoRepository;
    std::shared_ptr<SavedGameBinaryRepository> savedGameBinaryRepository;
    std::shared_ptr<BookmarkRepository> bookmarkRepository;
    std::shared_ptr<BinaryDownloader> binaryDownloader;
    std::shared_ptr<LoginUserNotifier> loginUserNotifier;
    std::shared_ptr<GameListNotifier> gameListNotifier;
    std::shared_ptr<LoadingStateNotifier> loadingStateNotifier;
    std::shared_ptr<MenuBarStateNotifier> menuBarStateNotifier;
    std::shared_ptr<ProfileNotifier> profileNotifier;
    std::shared_ptr<FacilityProfileStateNotifier> facilityProfileNotifier;
    std::shared_ptr<PlatformInfoStateNotifier> platformInfoNotifier;
    std::shared_ptr<InformationNotifier> informationNotifier;
    // Belongs to the login state it was built under.
    std::optional<ReplaceableEntry<LaunchReservedGameListNotifier>> launchQueue;
    // The login session the catalogue was last loaded for.
    std::optional<CatalogueSession> gameListLoadedFor;
};

namespace {
// A function-local static that starts empty; instance() fills it on first call and setInstance
// swaps it, destroying the previous container.
std::unique_ptr<Providers>& instanceStorage() {
    static std::unique_ptr<Providers> providers;
    return providers;
}

// Creates an Impl only when the entry is empty, so a repository set beforehand stays in place;
// returns another owner of the stored object.
template <typename Impl, typename Interface>
std::shared_ptr<Interface> lazily(std::shared_ptr<Interface>& entry) {
    if (!entry)
        entry = std::make_shared<Impl>();
    return entry;
}
} // namespace

// The launch queue entry gets a factory rather than a queue, and the factory's hooks read the
// login state and the catalogue through the container each time they run.
Providers::Providers() : entries_(std::make_unique<Entries>()) {
    entries_->launchQueue.emplace([this] {
        // The login session exists before the queue, so its next publication replaces it.
        loginUserNotifier();
        LaunchQueueHooks hooks;
        hooks.loginState = [this] { return loginUserNotifier().state(); };
        hooks.gameListState = [this] { return gameListNotifier().state(); };
        // When the queue drops a game, the catalogue forgets that game's installation as well.
        hooks.installationRemoved = [this](qint64 gameId) {
            gameListNotifier().forgetInstallation(gameId);
        };
        // Bookmarks and saved binaries come from the container's shared repositories, so the queue
        // and the catalogue use the same store objects.
        return StateNotifierBase::make<LaunchReservedGameListNotifier>(
            std::move(hooks), bookmarkRepository(), savedGameBinaryRepository());
    });
}

Providers::~Providers() {
    // Operations still running keep their holders alive past the container; retired, they call
    // none of the hooks that lead back into it.
    const std::shared_ptr<StateNotifierBase> holders[] = {
        entries_->loginUserNotifier,    entries_->gameListNotifier,
        entries_->loadingStateNotifier, entries_->menuBarStateNotifier,
        entries_->profileNotifier,      entries_->facilityProfileNotifier,
        entries_->platformInfoNotifier, entries_->informationNotifier};
    // Entries that were never requested are null in the array and are skipped.
    for (const auto& holder : holders) {
        if (holder)
            holder->retire();
    }
    // The launch queue is not in the array; its replaceable entry handles it instead.
    entries_->launchQueue->replace();
}

// References taken from an earlier container refer to a destroyed object after setInstance, so
// fetch them again through instance() after a replacement.
Providers& Providers::instance() {
    auto& providers = instanceStorage();
    if (!providers)
        providers = std::make_unique<Providers>();
    return *providers;
}

// Passing null makes the next instance() call build a fresh default container.
void Providers::setInstance(std::unique_ptr<Providers> providers) {
    instanceStorage() = std::move(providers);
}

// Each repository accessor returns the same object on every call for the life of the container.
std::shared_ptr<UserRepository> Providers::userRepository() {
    return lazily<UserRepositoryImpl>(entries_->userRepository);
}
std::shared_ptr<FacilityRepository> Providers::facilityRepository() {
    return lazily<FacilityRepositoryImpl>(entries_->facilityRepository);
}
std::shared_ptr<BodyPartRepository> Providers::bodyPartRepository() {
    return lazily<BodyPartRepositoryImpl>(entries_->bodyPartRepository);
}
std::shared_ptr<MoveRepository> Providers::moveRepository() {
    return lazily<MoveRepositoryImpl>(entries_->moveRepository);
}
std::shared_ptr<SensorRepository> Providers::sensorRepository() {
    return lazily<SensorRepositoryImpl>(entries_->sensorRepository);
}
std::shared_ptr<GameRepository> Providers::gameRepository() {
    return lazily<GameRepositoryImpl>(entries_->gameRepository);
}
std::shared_ptr<AppLogRepository> Providers::appLogRepository() {
    return lazily<AppLogRepositoryImpl>(entries_->appLogRepository);
}
std::shared_ptr<InformationRepository> Providers::informationRepository() {
    return lazily<InformationRepositoryImpl>(entries_->informationRepository);
}
std::shared_ptr<PlatformInfoRepository> Providers::platformInfoRepository() {
    return lazily<PlatformInfoRepositoryImpl>(entries_->platformInfoRepository);
}

std::shared_ptr<SavedGameBinaryRepository> Providers::savedGameBinaryRepository() {
    return lazily<SavedGameBinaryRepositoryImpl>(entries_->savedGameBinaryRepository);
}
std::shared_ptr<BookmarkRepository> Providers::bookmarkRepository() {
    return lazily<BookmarkRepositoryImpl>(entries_->bookmarkRepository);
}
// Unlike the repositories, the downloader is given ApiClient::network(), the same network object
// the API client uses.
std::shared_ptr<BinaryDownloader> Providers::binaryDownloader() {
    if (!entries_->binaryDownloader)
        entries_->binaryDownloader = std::make_shared<BinaryDownloader>(ApiClient::network());
    return entries_->binaryDownloader;
}

// Setters overwrite the entry outright; holders already built keep the repository they were given,
// so call them before the first request.
void Providers::setUserRepository(std::shared_ptr<UserRepository> repository) {
    entries_->userRepository = std::move(repository);
}
void Providers::setBodyPartRepository(std::shared_ptr<BodyPartRepository> repository) {
    entries_->bodyPartRepository = std::move(repository);
}
void Providers::setSensorRepository(std::shared_ptr<SensorRepository> repository) {
    entries_->sensorRepository = std::move(repository);
}
void Providers::setMoveRepository(std::shared_ptr<MoveRepository> repository) {
    entries_->moveRepository = std::move(repository);
}
void Providers::setGameRepository(std::shared_ptr<GameRepository> repository) {
    entries_->gameRepository = std::move(repository);
}
void Providers::setInformationRepository(std::shared_ptr<InformationRepository> repository) {
    entries_->informationRepository = std::move(repository);
}

// Creating the session also connects the launch queue's replacement to its changed signal and
// starts its first sync without waiting for it.
LoginUserNotifier& Providers::loginUserNotifier() {
    if (!entries_->loginUserNotifier) {
        // The hooks reach the other holders only when they run, so creating the session creates
        // nothing else and sends nothing more.
        LoginSessionHooks hooks;
        hooks.reloadUserData = [this] { reloadUserData(); };
        hooks.restartGameList = [this] { restartGameList(); };
        // Only a notices holder that already exists syncs here; one created later loads by itself.
        hooks.syncNotices = [this] {
            if (entries_->informationNotifier)
                entries_->informationNotifier->startOwned(entries_->informationNotifier->sync());
        };
        // Before the approval the service refused the catalogue and the criteria: load them again.
        hooks.reloadGameList = [this] { restartGameList(); };
        hooks.resetFacilityProfile = [this] { facilityProfileNotifier().reset(); };
        // True only while a loading holder exists and reports the run as stoppable; this never
        // creates the loading holder.
        hooks.runInProgress = [this] {
            return entries_->loadingStateNotifier &&
                   entries_->loadingStateNotifier->state().stoppable;
        };
        // Dereferences user, so the session must pass a non-null account.
        hooks.fillFacilityProfile = [this](const Facility& facility, const UserPtr& user) {
            facilityProfileNotifier().fill(facility, *user);
        };
        entries_->loginUserNotifier =
            StateNotifierBase::make<LoginUserNotifier>(userRepository(), std::move(hooks));
        // Every login state has its own launch queue. A retired session publishes nothing, so
        // this never runs after the container has gone.
        QObject::connect(entries_->loginUserNotifier.get(), &StateNotifierBase::changed,
                         [this] { entries_->launchQueue->replace(); });
        // Started after the connection, so the first change the session publishes already replaces
        // the queue.
        entries_->loginUserNotifier->startOwned(entries_->loginUserNotifier->firstSync());
    }
    return *entries_->loginUserNotifier;
}

// Runs for each account the session loads, through its reloadUserData hook.
void Providers::reloadUserData() {
    loadGameListForSession();
    // Notices created now load on creation; a second sync would only repeat it.
    if (entries_->informationNotifier)
        entries_->informationNotifier->startOwned(entries_->informationNotifier->sync());
    else
        informationNotifier();

    // The launcher's own update asks once per run, once there is an account to ask for.
    if (entries_->platformInfoNotifier)
        entries_->platformInfoNotifier->startOwned(entries_->platformInfoNotifier->syncOnce());

    // A profile holder created now loads on creation; a second sync would only repeat it.
    if (entries_->profileNotifier)
        entries_->profileNotifier->startOwned(entries_->profileNotifier->sync());
    else
        profileNotifier();
}

// Returns an empty session when no login holder exists, so this const query never creates one.
Providers::CatalogueSession Providers::catalogueSession() const {
    if (!entries_->loginUserNotifier)
        return {};
    const LoginUserState& login = entries_->loginUserNotifier->state();
    return CatalogueSession{login.user.get(),
                            login.temporaryAuth ? login.temporaryAuth->appUserId : std::nullopt,
                            login.language};
}

void Providers::restartGameList() {
    if (!entries_->gameListNotifier) {
        gameListNotifier();
        return;
    }
    // Recorded before reset and init start, so a reload that arrives while they run finds the
    // catalogue already loaded for this session.
    entries_->gameListLoadedFor = catalogueSession();
    GameListNotifier& games = *entries_->gameListNotifier;
    // Reset is started before init, so the fresh load follows the cleared state.
    games.startOwned(games.reset());
    games.startOwned(games.init());
}

// Example: a reload for the same account record, the same player and the same language returns at
// once; a new account record, another player or another language restarts the catalogue.
void Providers::loadGameListForSession() {
    // The home screen shown for this very account has just created and loaded the catalogue.
    if (entries_->gameListNotifier && entries_->gameListLoadedFor == catalogueSession())
        return;
    restartGameList();
}

// The session is recorded before the holder is built, so a following loadGameListForSession sees
// the catalogue as already loaded for it.
GameListNotifier& Providers::gameListNotifier() {
    if (!entries_->gameListNotifier) {
        GameListHooks hooks;
        hooks.loginState = [this] { return loginUserNotifier().state(); };
        // Only a queue that exists shows ids the reconciliation may have removed; one built later
        // loads the cleaned queue by itself.
        hooks.syncLaunchQueue = [this] {
            if (!entries_->launchQueue->exists())
                return;
            // While the entry exists, get() returns the current queue, whose sync is started
            // without waiting.
            const auto queue = entries_->launchQueue->get();
            queue->startOwned(queue->sync());
        };
        entries_->gameListLoadedFor = catalogueSession();
        entries_->gameListNotifier = StateNotifierBase::make<GameListNotifier>(
            std::move(hooks), appLogRepository(), bookmarkRepository(), gameRepository(),
            sensorRepository(), moveRepository(), bodyPartRepository(), savedGameBinaryRepository(),
            binaryDownloader());
    }
    return *entries_->gameListNotifier;
}

LoadingStateNotifier& Providers::loadingStateNotifier() {
    if (!entries_->loadingStateNotifier)
        entries_->loadingStateNotifier = StateNotifierBase::make<LoadingStateNotifier>();
    return *entries_->loadingStateNotifier;
}

// The last argument tells the holder whether an account is loaded; it reads the login session on
// each call and creates the session if it is missing.
PlatformInfoStateNotifier& Providers::platformInfoNotifier() {
    if (!entries_->platformInfoNotifier)
        entries_->platformInfoNotifier = StateNotifierBase::make<PlatformInfoStateNotifier>(
            platformInfoRepository(), binaryDownloader(), QCoreApplication::applicationVersion(),
            [this] { return loginUserNotifier().state().user != nullptr; });
    return *entries_->platformInfoNotifier;
}

MenuBarStateNotifier& Providers::menuBarStateNotifier() {
    if (!entries_->menuBarStateNotifier)
        entries_->menuBarStateNotifier = StateNotifierBase::make<MenuBarStateNotifier>();
    return *entries_->menuBarStateNotifier;
}

// Syncs right after creation, which is why reloadUserData syncs only a profile holder that already
// exists.
ProfileNotifier& Providers::profileNotifier() {
    if (!entries_->profileNotifier) {
        auto users = userRepository();
        auto bodyParts = bodyPartRepository();
        entries_->profileNotifier =
            StateNotifierBase::make<ProfileNotifier>(std::move(users), std::move(bodyParts));
        entries_->profileNotifier->startOwned(entries_->profileNotifier->sync());
    }
    return *entries_->profileNotifier;
}

// Always reads the replaceable entry, so each call returns the queue of the current login state.
std::shared_ptr<LaunchReservedGameListNotifier> Providers::launchReservedGameListNotifier() {
    return entries_->launchQueue->get();
}

// The second callback lets the facility holder start a new sync of the login session without
// waiting for it.
FacilityProfileStateNotifier& Providers::facilityProfileNotifier() {
    if (!entries_->facilityProfileNotifier) {
        auto facilities = facilityRepository();
        auto users = userRepository();
        entries_->facilityProfileNotifier = StateNotifierBase::make<FacilityProfileStateNotifier>(
            std::move(facilities), std::move(users), [this] { return loginUserNotifier().state(); },
            [this] {
                LoginUserNotifier& session = loginUserNotifier();
                session.startOwned(session.sync());
            });
    }
    return *entries_->facilityProfileNotifier;
}

// No sync is started here, unlike the profile holder; reloadUserData syncs only a notices holder
// that already exists.
InformationNotifier& Providers::informationNotifier() {
    if (!entries_->informationNotifier)
        entries_->informationNotifier =
            StateNotifierBase::make<InformationNotifier>(informationRepository());
    return *entries_->informationNotifier;
}
