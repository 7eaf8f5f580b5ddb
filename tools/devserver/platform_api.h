#pragma once

#include "dev_scenario.h"
#include "recorded_request.h"
#include "seed_data.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <utility>

// The REST endpoints of the demo platform and the state they change during a run: accounts and
// tokens, profiles, favourites, read marks, package versions, scenario flags. Downloads (packages,
// images, releases) are served by DevServer. Not thread-safe: the caller serialises access.
class PlatformApi {
public:
    struct Answer {
        int status = 200;
        std::string contentType = "application/json";
        std::string body;
    };
    enum class Failure {
        Unauthenticated,
        LoginFailed,
        ProfileNotRegistered,
        PolicyNotApproved,
        Validation,
        Forbidden,
        NotFound,
        MethodNotAllowed,
        Maintenance,
        ServerError,
    };

    explicit PlatformApi(SeedData seed);

    // Icon, package and release URLs in the JSON forms start with it.
    void setBaseUrl(const QString& baseUrl);
    const QString& baseUrl() const { return baseUrl_; }

    Answer handle(const RecordedRequest& request);

    // An error answer of the service's shape in the request's language ("ja" or English).
    static Answer failure(Failure failure, const QByteArray& language, const QString& detail = {});

    const SeedData& seed() const { return seed_; }
    const DevScenario& scenario() const { return scenario_; }
    // A new number of generated games replaces the generated catalogue (and the favourites among
    // it).
    void setScenario(const DevScenario& scenario);

    // The games the search answers: the seed's, or the generated ones.
    const QList<SeedData::Game>& catalogue() const;
    // A game of the catalogue or of the seed; nullptr for an unknown id.
    const SeedData::Game* game(int id) const;
    // The moves the move list answers: the seed's, or the generated ones.
    const QList<SeedData::Move>& moves() const;
    // A move of that list or of the seed (which the games name); nullptr for an unknown id.
    const SeedData::Move* move(int id) const;

    // A token valid for that account for the rest of the run (and later runs sharing a token
    // file); std::invalid_argument when the id
    // is neither the facility account nor one of its players.
    QString issueToken(int userId);
    // Keeps every issued token in `path` (one "<token> <account id>" line each, mode 0600) and
    // accepts the tokens already listed there, so logins survive a restart of the service.
    // Lines of unknown accounts are ignored. Throws std::runtime_error when the file cannot be
    // opened.
    void keepTokensIn(const QString& path);
    // Every issued login becomes invalid, as after a restart without a token file (a kept token
    // file is emptied).
    void forgetTokens();
    // Raises the game's version by one patch step and returns the new version text;
    // std::out_of_range for an unknown game.
    QString bumpVersion(int gameId);
    // Every version the game has had in this run, the current one last; empty for an unknown id.
    QStringList versions(int gameId) const;

    QString packageUrl(int gameId, const QString& version) const;
    QString releaseUrl() const;
    static QString releaseFileName(const QString& version);

private:
    struct Route;

    Answer dispatch(const Route& route, const RecordedRequest& request, int callerId);

    nlohmann::ordered_json userJson(int userId) const;
    nlohmann::ordered_json facilityJson() const;
    nlohmann::ordered_json planJson(int planId) const;
    nlohmann::ordered_json bodyPartJson(const SeedData::BodyPart& part) const;
    nlohmann::ordered_json moveJson(const SeedData::Move& move) const;
    nlohmann::ordered_json sensorJson(const SeedData::Sensor& sensor) const;
    // A game's JSON text, from the pieces kept for it (remade when its version changed).
    std::string gameText(const SeedData::Game& game, bool favorite);
    struct GameText;
    GameText makeGameText(const SeedData::Game& game, const QString& version);
    // The JSON text of a body part ('b'), move ('m'), sensor ('s') or plan ('p'), kept.
    const std::string& itemText(char kind, int id);
    nlohmann::ordered_json noticeJson(const SeedData::Notice& notice, int callerId) const;
    QString url(const QString& path) const { return baseUrl_ + path; }

    SeedData::User* account(int userId);
    const SeedData::User* account(int userId) const;
    bool isFacilityAccount(int userId) const { return userId == seed_.facilityUser.id; }

    Answer login(const RecordedRequest& request);
    Answer saveErrorLog(const RecordedRequest& request);
    Answer searchGames(const RecordedRequest& request, int callerId);
    Answer setFavorite(const RecordedRequest& request, int callerId, int gameId);
    Answer updateProfile(const RecordedRequest& request, int callerId);
    Answer updateFacility(const RecordedRequest& request, int callerId, int facilityId);
    Answer switchUser(int callerId, int playerId);
    Answer latestRelease(const RecordedRequest& request);
    Answer saveAppLog(const RecordedRequest& request, const QString& logType);

    SeedData seed_;
    DevScenario scenario_;
    QString baseUrl_;
    SeedData::User facilityUser_;
    SeedData::Facility facility_;
    QList<SeedData::User> players_;
    QHash<QString, int> tokens_;
    QString tokenFile_;
    QHash<int, QList<int>> favorites_;
    QHash<int, QSet<int>> readNotices_;
    QHash<int, QStringList> versions_;
    QList<SeedData::Game> generated_;
    QList<SeedData::Move> generatedMoves_;
    // A game's JSON text before and after its favourite flag, for the version it was made for:
    // a catalogue of thousands is then answered by joining texts.
    struct GameText {
        QString version;
        std::string head;
        std::string tail;
    };
    QHash<int, GameText> gameTexts_;
    std::map<std::pair<char, int>, std::string> itemTexts_;
    int nextAppLogId_ = 1;
    QByteArray language_;
};
