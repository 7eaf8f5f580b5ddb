#pragma once

#include "dev_server.h"
#include "domain/model/auth.h"
#include "support/temporary_store.h"
#include "view/notifier/game_list_notifier.h"

#include <QString>

#include <memory>

// Everything an API test needs, fresh per test: per-user folders, a settings store in them, the
// demo service on a free loopback port and a configuration pointing at it. The destructor puts
// every process-wide setting back.
class ApiTestEnvironment {
public:
    ApiTestEnvironment();
    ~ApiTestEnvironment();
    ApiTestEnvironment(const ApiTestEnvironment&) = delete;
    ApiTestEnvironment& operator=(const ApiTestEnvironment&) = delete;

    DevServer& server() { return server_; }
    QString baseUrl() const { return baseUrl_; }

    // Replaces the configuration with `text` (KEY=VALUE lines).
    static void configure(const QString& text);
    // The configuration the delivered ".env" has, with the base URL `baseUrl`.
    static QString configuration(const QString& baseUrl);

    // Stores a valid login of the account `userId` and returns it.
    AuthPtr storeLogin(int userId);
    static AuthPtr login(const QString& token);

private:
    TestSupport::TemporaryStore settings_;
    DevServer server_;
    QString baseUrl_;
};

// For tests that drive whole screens: the above, English texts, a fresh container of services and
// state holders, and the central failure handling. The container goes before the service stops.
class ScreenTestEnvironment : public ApiTestEnvironment {
public:
    ScreenTestEnvironment();
    ~ScreenTestEnvironment();
};

class BookmarkRepository;
class SavedGameBinaryRepository;

// The catalogue's holder over the real repositories against the configured service, with the
// launch queues and installation records given (fresh ones when not).
std::shared_ptr<GameListNotifier>
makeGameListNotifier(GameListHooks hooks = {},
                     std::shared_ptr<BookmarkRepository> bookmarks = nullptr,
                     std::shared_ptr<SavedGameBinaryRepository> records = nullptr);
