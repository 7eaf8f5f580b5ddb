#pragma once

#include <memory>

class AppLogRepository;
class BinaryDownloader;
class BodyPartRepository;
class BookmarkRepository;
class FacilityProfileStateNotifier;
class FacilityRepository;
class GameListNotifier;
class GameRepository;
class InformationNotifier;
class InformationRepository;
class LaunchReservedGameListNotifier;
class LoadingStateNotifier;
class LoginUserNotifier;
class MenuBarStateNotifier;
class MoveRepository;
class PlatformInfoRepository;
class PlatformInfoStateNotifier;
class SavedGameBinaryRepository;
class ProfileNotifier;
class SensorRepository;
class UserRepository;

// Every long-lived service and state holder of the module, each created on its first request
// (after the entries it takes), its start-up steps started without waiting, and kept until the
// process ends.
class Providers {
public:
    Providers();
    ~Providers();
    Providers(const Providers&) = delete;
    Providers& operator=(const Providers&) = delete;

    // The process's container; tests may replace it.
    static Providers& instance();
    static void setInstance(std::unique_ptr<Providers> providers);

    std::shared_ptr<UserRepository> userRepository();
    std::shared_ptr<FacilityRepository> facilityRepository();
    std::shared_ptr<BodyPartRepository> bodyPartRepository();
    std::shared_ptr<MoveRepository> moveRepository();
    std::shared_ptr<SensorRepository> sensorRepository();
    std::shared_ptr<GameRepository> gameRepository();
    std::shared_ptr<AppLogRepository> appLogRepository();
    std::shared_ptr<InformationRepository> informationRepository();
    std::shared_ptr<PlatformInfoRepository> platformInfoRepository();
    // Kept in the settings store on this machine.
    std::shared_ptr<SavedGameBinaryRepository> savedGameBinaryRepository();
    std::shared_ptr<BookmarkRepository> bookmarkRepository();
    // Game packages and launcher releases.
    std::shared_ptr<BinaryDownloader> binaryDownloader();

    LoginUserNotifier& loginUserNotifier();
    GameListNotifier& gameListNotifier();
    // The current player's launch queue. Unlike every other entry it is replaced whenever the
    // login session publishes, so fetch it again after each change of the login session rather
    // than keeping it.
    std::shared_ptr<LaunchReservedGameListNotifier> launchReservedGameListNotifier();
    LoadingStateNotifier& loadingStateNotifier();
    MenuBarStateNotifier& menuBarStateNotifier();
    // The launcher's own update; asks the service once, when first requested.
    PlatformInfoStateNotifier& platformInfoNotifier();
    ProfileNotifier& profileNotifier();
    FacilityProfileStateNotifier& facilityProfileNotifier();
    // Loads the notices on creation and opens the important unread ones once.
    InformationNotifier& informationNotifier();

    // Tests: put a repository in place before its first request.
    void setUserRepository(std::shared_ptr<UserRepository> repository);
    void setBodyPartRepository(std::shared_ptr<BodyPartRepository> repository);
    void setSensorRepository(std::shared_ptr<SensorRepository> repository);
    void setMoveRepository(std::shared_ptr<MoveRepository> repository);
    void setGameRepository(std::shared_ptr<GameRepository> repository);
    void setInformationRepository(std::shared_ptr<InformationRepository> repository);

private:
    // What every account the login session loads refreshes.
    void reloadUserData();
    // Reset, then load the catalogue again; creating it does both.
    void restartGameList();
    // The same, unless the catalogue was loaded for the session's current account, player and
    // language already.
    void loadGameListForSession();
    struct CatalogueSession;
    CatalogueSession catalogueSession() const;

    struct Entries;
    std::unique_ptr<Entries> entries_;
};
