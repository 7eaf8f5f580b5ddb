#include "api_test_environment.h"

#include "data/api/api_client.h"
#include "data/app_context.h"
#include "data/binary_downloader.h"
#include "data/logger/logger.h"
#include "data/repository/app_log_repository_impl.h"
#include "data/repository/body_part_repository_impl.h"
#include "data/repository/bookmark_repository_impl.h"
#include "data/repository/game_repository_impl.h"
#include "data/repository/move_repository_impl.h"
#include "data/repository/saved_game_binary_repository_impl.h"
#include "data/repository/sensor_repository_impl.h"
#include "exception_handler.h"
#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "support/dot_env.h"
#include "support/task_runner.h"

#include <QNetworkAccessManager>

ApiTestEnvironment::ApiTestEnvironment() {
    TestSupport::useBuildAssets();
    baseUrl_ = server_.start();
    configure(configuration(baseUrl_));
}

ApiTestEnvironment::~ApiTestEnvironment() {
    // Idle keep-alive connections would otherwise hold the server's stop.
    ApiClient::network().clearConnectionCache();
    server_.stop();
    ApiClient::setRequestTimeoutForTesting(0);
    ApiClient::setExchangeTimeoutForTesting(0);
    ApiClient::setMaxAnswerBytesForTesting(0);
    Async::setFailureHandler({});
    AppContext::resetForTesting();
    dotenv().clear();
    S::resetForTesting();
    resetLoggers();
}

void ApiTestEnvironment::configure(const QString& text) {
    dotenv().clear();
    dotenv().loadFromString(text);
}

QString ApiTestEnvironment::configuration(const QString& baseUrl) {
    return u"API_BASE_URL=" + baseUrl +
           u"\nAPP_ENVIRONMENT=local\nAPP_LOG_PATH_SEGMENT=Jr2WnPbE9kTuM6qA\n"
           u"PRODUCT_WEBSITE_URL=https://base.tovalin.example\n"
           u"MAKER_WEBSITE_URL=https://www.tovalin.example\n";
}

AuthPtr ApiTestEnvironment::storeLogin(int userId) {
    AuthPtr auth = login(server_.issueToken(userId));
    TestSupport::runTask(AppContext::setAuth(auth));
    return auth;
}

AuthPtr ApiTestEnvironment::login(const QString& token) {
    return std::make_shared<const Auth>(Auth{token});
}

ScreenTestEnvironment::ScreenTestEnvironment() {
    S::load(QLocale(QStringLiteral("en")));
    Providers::setInstance(std::make_unique<Providers>());
    ExceptionHandler::resetForTesting();
    Async::setFailureHandler(&ExceptionHandler::handleException);
}

ScreenTestEnvironment::~ScreenTestEnvironment() {
    Providers::setInstance(nullptr);
}

std::shared_ptr<GameListNotifier>
makeGameListNotifier(GameListHooks hooks, std::shared_ptr<BookmarkRepository> bookmarks,
                     std::shared_ptr<SavedGameBinaryRepository> records) {
    if (!bookmarks)
        bookmarks = std::make_shared<BookmarkRepositoryImpl>();
    if (!records)
        records = std::make_shared<SavedGameBinaryRepositoryImpl>();
    return StateNotifierBase::make<GameListNotifier>(
        std::move(hooks), std::make_shared<AppLogRepositoryImpl>(), std::move(bookmarks),
        std::make_shared<GameRepositoryImpl>(), std::make_shared<SensorRepositoryImpl>(),
        std::make_shared<MoveRepositoryImpl>(), std::make_shared<BodyPartRepositoryImpl>(),
        std::move(records), std::make_shared<BinaryDownloader>(ApiClient::network()));
}
