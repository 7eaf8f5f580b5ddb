#pragma once

#include "dev_scenario.h"
#include "recorded_request.h"
#include "scripted_answer.h"
#include "seed_data.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The demo platform service on 127.0.0.1: the launcher's REST endpoints with in-memory state,
// generated icons, game packages and launcher releases. It serves on its own threads; every
// method here may be called from any thread while it runs.
//
// Tests: start() on a free port, point the launcher at the returned base URL, script answers,
// assert on the recorded requests, stop() (also done by the destructor).
class DevServer {
public:
    // With the built-in seed.
    explicit DevServer(DevScenario scenario = {});
    explicit DevServer(SeedData seed, DevScenario scenario = {});
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Listens on 127.0.0.1:port (0: any free port) and returns the base URL, e.g.
    // "http://127.0.0.1:40123". Throws std::runtime_error when the port cannot be bound.
    QString start(quint16 port = 0);
    // Ends running requests and open connections at once and waits for the server's threads.
    void stop();
    bool isRunning() const;
    QString baseUrl() const;
    // The base URL the answers name (package, release and picture addresses) for clients that
    // reach the service by another name, e.g. through a proxy that alone resolves it. After
    // start(); a new start() names its own address again.
    void setPublicBaseUrl(const QString& baseUrl);
    quint16 port() const;

    DevScenario scenario() const;
    void setScenario(const DevScenario& scenario);

    // Publishes the next patch version of a game (a new package URL); returns the version text.
    // Throws std::out_of_range for an unknown game.
    QString bumpGameVersion(int gameId);
    QString gameVersion(int gameId) const;
    // The game's current "binary_url".
    QString packageUrl(int gameId) const;
    // A valid bearer token for an account (the facility account or a player), as after a login
    // or a switch. Throws std::invalid_argument for an unknown id.
    QString issueToken(int userId);
    // Keeps issued tokens in a file and accepts those it lists (see PlatformApi::keepTokensIn).
    void keepTokensIn(const QString& path);
    // Every login issued so far is refused from now on (401), as by a service that restarted
    // with a fresh token file.
    void forgetTokens();

    // While `program` is not empty, every game package holds it (a Windows program) as the
    // game's program instead of the shell script, with exit_code.txt beside it holding the game's
    // exit code; their ETags differ from the script packages'. Empty: the scripts again.
    void setWindowsGame(const QByteArray& program);
    // While `fileName` is not empty, the launcher release holds `content` under that name (an
    // .msi, say) instead of the set-up script. Throws std::invalid_argument for a name that is
    // not a plain file name.
    void setReleaseInstaller(const QString& fileName, const QByteArray& content);

    // Answers requests for exactly this method and path (no query) with `answer` instead of
    // the service's own answer, before any token check or scenario.
    void setScriptedAnswer(const QString& method, const QString& path,
                           const ScriptedAnswer& answer);
    void removeScriptedAnswer(const QString& method, const QString& path);
    void clearScriptedAnswers();

    // Every request received so far (admin requests excepted), oldest first.
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString& method, const QString& path) const;
    void clearRequests();

    const SeedData& seed() const;
    QString demoEmail() const;
    QString demoPassword() const;

    // Receives one line per answered request, and the text of every error-log entry; called on
    // the server's threads. Set it before start().
    void setLogger(std::function<void(const QString& line)> logger);

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};
