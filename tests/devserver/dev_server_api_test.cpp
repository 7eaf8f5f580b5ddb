// The demo service's REST side over real HTTP on loopback, through QNetworkAccessManager as the
// launcher talks to it.

#include "dev_server.h"
#include "http_exchange.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

namespace {
// Serialises with nlohmann's compact dump(), without spaces, so a comparison against a literal
// such as "[]" or {"hidden":false} must match byte for byte. ordered_json keeps keys in the order
// they were parsed or inserted, so key order counts in these comparisons too.
QString text(const ordered_json& value) {
    return QString::fromStdString(value.dump());
}

// Returns the keys in the object's own order, because ordered_json keeps insertion order.
// Comparing the result with a QStringList therefore checks the exact order in which the service
// writes its fields, not only which fields are present.
QStringList keys(const ordered_json& object) {
    QStringList out;
    for (const auto& item : object.items())
        out.append(QString::fromStdString(item.key()));
    return out;
}

// Collects the "id" of each element in list order. at() throws when an element has no "id", and
// get<int>() throws when the id is not a number, so a badly shaped answer fails the calling test
// instead of giving a wrong list.
QList<int> ids(const ordered_json& list) {
    QList<int> out;
    for (const ordered_json& element : list)
        out.append(element.at("id").get<int>());
    return out;
}

// Four games whose criteria make every filter case visible.
const char* const smallSeed = R"json({
  "plans": [{"id": 1, "is_premium": 0}, {"id": 2, "is_premium": 1}],
  "facility_account": {
    "password": "secret",
    "user": {"id": 100, "email": "staff@example.test", "full_name": "Mori Aki", "plan_id": 1,
             "favorite_game_ids": [3]},
    "facility": {"id": 7, "name": "Test Center", "organization": "Test Corp"}
  },
  "players": [{"id": 201, "email": "p@example.test", "favorite_game_ids": [1]}],
  "sensors": [{"id": 1, "name": "S1"}, {"id": 2, "name": "S2"}, {"id": 3, "name": "S3"}],
  "moves": [{"id": 1, "name": "M1", "name_ja": "M1"}, {"id": 2, "name": "M2", "name_ja": "M2"},
            {"id": 3, "name": "M3", "name_ja": "M3"}],
  "body_parts": [{"id": 1, "name": "B1", "name_ja": "B1"}, {"id": 2, "name": "B2", "name_ja": "B2"},
                 {"id": 3, "name": "B3", "name_ja": "B3"}],
  "games": [
    {"id": 1, "name": "G1", "text": "", "version": "1.0.0", "sensor_ids": [1], "move_ids": [1],
     "body_part_ids": [1], "plan_ids": [1, 2], "staff_role": {}},
    {"id": 2, "name": "G2", "text": "", "version": "1.0.0", "sensor_ids": [2], "move_ids": [1, 2],
     "body_part_ids": [2], "plan_ids": [1, 2], "staff_role": {}},
    {"id": 3, "name": "G3", "text": "", "version": "1.0.0", "sensor_ids": [1, 2], "move_ids": [3],
     "body_part_ids": [1, 3], "plan_ids": [2], "staff_role": {}},
    {"id": 4, "name": "G4", "text": "", "version": "1.0.0", "sensor_ids": [3], "move_ids": [2],
     "body_part_ids": [3], "plan_ids": [1, 2], "staff_role": {}}
  ],
  "informations": [],
  "platform_info": null
})json";
} // namespace

// Each test function and each data row runs against its own DevServer, built in init() and
// destroyed in cleanup(). Some tests swap in a server built from the small seed, or restart it, by
// assigning server_ again.
class DevServerApiTest : public QObject {
    Q_OBJECT

private:
    // Held by unique_ptr so a test can replace the running server. Assigning a new one destroys
    // the old one first, and cleanup() resets whichever server is current at the end of the test.
    std::unique_ptr<DevServer> server_;

    // Posts the demo account's credentials and returns the "token" field of a 200 answer. Any
    // other status gives an empty string, so a failed login shows up in the caller's later checks.
    // Tests that need the token itself check that it is non-empty.
    QString login(HttpExchange& http) {
        const auto answer = http.post(QStringLiteral("/v1/login"),
                                      {{"email", server_->demoEmail().toStdString()},
                                       {"password", server_->demoPassword().toStdString()}});
        if (answer.status != 200)
            return {};
        return QString::fromStdString(answer.json().at("token").get<std::string>());
    }

    // Requires exactly the keys message, error_code and display_message, in that order, a message
    // equal to the expected code, a string error_code and a non-empty display_message. Because
    // QCOMPARE and QVERIFY only return from this helper, a failure marks the test failed but the
    // caller keeps running.
    static void verifyErrorBody(const HttpExchange::Result& answer, const char* message) {
        const ordered_json body = answer.json();
        QCOMPARE(keys(body), QStringList({QStringLiteral("message"), QStringLiteral("error_code"),
                                          QStringLiteral("display_message")}));
        QCOMPARE(QString::fromStdString(body.at("message").get<std::string>()),
                 QString::fromLatin1(message));
        QVERIFY(body.at("error_code").is_string());
        QVERIFY(!body.at("display_message").get<std::string>().empty());
    }

private slots:
    // Runs before every test function and before every data row, so scenarios, tokens, favourites
    // and recorded requests never carry over from one row to the next. The address is read later
    // through baseUrl() rather than from start()'s result.
    void init() {
        server_ = std::make_unique<DevServer>();
        server_->start();
    }
    // Destroys the current server, whichever one the test left in server_, including a replacement
    // built from the small seed.
    void cleanup() { server_.reset(); }

    // Checks the token gate in order: a wrong password, no token, an invented token, and only then
    // a real login. The steps before the login must not open the API.
    void loginIssuesATokenThatOpensTheApi() {
        HttpExchange http(server_->baseUrl());
        const auto wrong =
            http.post(QStringLiteral("/v1/login"), {{"email", server_->demoEmail().toStdString()},
                                                    {"password", "not-the-password"}});
        // A wrong password is answered with 400 and the code LOGIN_FAILED, not with 401, which is
        // kept for requests that lack a valid token.
        QCOMPARE(wrong.status, 400);
        verifyErrorBody(wrong, "LOGIN_FAILED");

        // Sends two separate GETs, one for the status and one for the error body. Both go to the
        // service as unauthenticated requests.
        QCOMPARE(http.get(QStringLiteral("/v1/users/me")).status, 401);
        verifyErrorBody(http.get(QStringLiteral("/v1/users/me")), "UNAUTHENTICATED");
        // A token the service never issued must be refused just as a missing one is.
        http.setToken(QStringLiteral("made-up"));
        QCOMPARE(http.get(QStringLiteral("/v1/users/me")).status, 401);

        const QString token = login(http);
        QVERIFY(!token.isEmpty());
        http.setToken(token);
        const auto me = http.get(QStringLiteral("/v1/users/me"));
        QCOMPARE(me.status, 200);
        QCOMPARE(me.header("Content-Type"), QByteArray("application/json"));
        const ordered_json user = me.json();
        // The exact key list and its order, as the service writes them, compared after splitting
        // the literal on single spaces.
        QCOMPARE(keys(user), u"id workplace name email full_name full_name_kana country birthday "
                             u"is_epilepsy disease_name desired_body_part plan"_s.split(u' '));
        // The token from the demo login belongs to the seed's facility account, and its workplace
        // is the seed's facility.
        QCOMPARE(user.at("id").get<int>(), server_->seed().facilityUser.id);
        QCOMPARE(keys(user.at("workplace")),
                 u"id name organization service_formats num_of_therapist user_capacity website "
                 u"phone_number"_s.split(u' '));
        QCOMPARE(user.at("workplace").at("id").get<int>(), server_->seed().facility.id);
        // The plan's premium flag has to be a JSON integer. A JSON boolean would fail this check.
        QVERIFY(user.at("plan").at("is_premium").is_number_integer());
    }

    // With a token file, logins survive a restart of the service; lines of unknown accounts and
    // damaged lines are ignored, and a service without the file knows none of them.
    void tokensSurviveARestartWithATokenFile() {
        // The token file lives in a temporary folder that is removed when the test ends.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tokens"));
        // Tokens issued from this point on are kept in the file. The facility login and the token
        // issued directly for the player both have to outlive the restart.
        server_->keepTokensIn(path);
        HttpExchange first(server_->baseUrl());
        const QString facilityToken = login(first);
        QVERIFY(!facilityToken.isEmpty());
        const QString playerToken = server_->issueToken(server_->seed().players.first().id);
        // The token file must not be readable by group or others. Masking with both read bits and
        // comparing with empty permissions requires both bits to be clear.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            // Appends one line naming an account id that does not exist and one line with no
            // account field. After the restart neither of them may open the API, while the real
            // lines do.
            file.write("forged-token 999999\nno-account-field\n");
        }
        // Destroys the first server before the second one starts and reads the same file.
        server_.reset();

        server_ = std::make_unique<DevServer>();
        server_->keepTokensIn(path);
        server_->start();
        HttpExchange again(server_->baseUrl());
        // Reuses one exchange for each check and changes only its token, so each call asks
        // /v1/users/me as a different caller.
        const auto meAs = [&](const QString& token) {
            again.setToken(token);
            return again.get(QStringLiteral("/v1/users/me"));
        };
        QCOMPARE(meAs(facilityToken).json().at("id").get<int>(), server_->seed().facilityUser.id);
        QCOMPARE(meAs(playerToken).json().at("id").get<int>(), server_->seed().players.first().id);
        QCOMPARE(meAs(QStringLiteral("forged-token")).status, 401);
        QCOMPARE(meAs(QStringLiteral("no-account-field")).status, 401);

        // A third server with no token file knows none of the earlier tokens, including the
        // facility token that the second server accepted.
        server_ = std::make_unique<DevServer>();
        server_->start();
        HttpExchange without(server_->baseUrl());
        without.setToken(facilityToken);
        QCOMPARE(without.get(QStringLiteral("/v1/users/me")).status, 401);

        // Pointing the token file at a directory makes keepTokensIn throw std::runtime_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, server_->keepTokensIn(dir.path()));
    }

    // One row for each endpoint behind the token check. The bodies are well-formed enough that,
    // once logged in, the answer is neither 401 nor 404.
    void everyProtectedEndpointNeedsAToken_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        const QByteArray none;
        QTest::newRow("me") << QByteArray("GET") << u"/v1/users/me"_s << none;
        QTest::newRow("update profile")
            << QByteArray("PUT") << u"/v1/users/me"_s << QByteArray(R"({"full_name":"A B"})");
        QTest::newRow("facility users")
            << QByteArray("GET") << u"/v1/users/me/facility-users"_s << none;
        QTest::newRow("switch") << QByteArray("POST") << u"/v1/users/201/switch"_s << none;
        QTest::newRow("policy") << QByteArray("PUT") << u"/v1/users/policy-approvals"_s << none;
        QTest::newRow("facility") << QByteArray("PUT") << u"/v1/facilities/10"_s << none;
        QTest::newRow("search") << QByteArray("GET") << u"/v1/games/search"_s << none;
        QTest::newRow("favorite") << QByteArray("PUT") << u"/v1/users/me/games/1/favorite"_s
                                  << QByteArray(R"({"hidden":false})");
        QTest::newRow("body parts") << QByteArray("GET") << u"/v1/body-parts"_s << none;
        QTest::newRow("moves") << QByteArray("GET") << u"/v1/moves"_s << none;
        QTest::newRow("sensors") << QByteArray("GET") << u"/v1/sensors"_s << none;
        QTest::newRow("notices") << QByteArray("GET") << u"/v1/informations"_s << none;
        QTest::newRow("read") << QByteArray("PUT") << u"/v1/informations/1/read"_s << none;
        QTest::newRow("latest") << QByteArray("GET") << u"/v1/platform-infos/latest?version=3.1.2"_s
                                << none;
        QTest::newRow("app log") << QByteArray("POST") << u"/v1/app-logs/game_dl_history"_s
                                 << QByteArray(R"({"app_user_id":100,"game_id":1})");
    }

    // Sends the same request twice on one exchange: first with no token, which must give 401 with
    // UNAUTHENTICATED, then with the demo login's token.
    void everyProtectedEndpointNeedsAToken() {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        HttpExchange http(server_->baseUrl());
        const auto refused = http.send(method, target, body);
        QCOMPARE(refused.status, 401);
        verifyErrorBody(refused, "UNAUTHENTICATED");

        http.setToken(login(http));
        const auto answered = http.send(method, target, body);
        // Any status except 401 and 404 passes, so a 400 or 403 for the request's content still
        // counts as reaching the endpoint. A 404 fails the row. The body is shown on failure.
        QVERIFY2(answered.status != 401 && answered.status != 404, answered.body.constData());
    }

    // Routes answered without any token, with the status each must give. An unknown path gives 404
    // and a known path with the wrong method gives 405; neither is 401 here.
    void publicEndpointsNeedNoToken_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("error log") << QByteArray("POST") << u"/v1/Jr2WnPbE9kTuM6qA"_s
                                   << QByteArray(R"({"level":"error","message":"boom"})") << 200;
        QTest::newRow("error log without message")
            << QByteArray("POST") << u"/v1/Jr2WnPbE9kTuM6qA"_s << QByteArray(R"({"level":"error"})")
            << 400;
        QTest::newRow("package") << QByteArray("GET") << u"/packages/1/1.2.0.zip"_s << QByteArray()
                                 << 200;
        QTest::newRow("icon") << QByteArray("GET") << u"/images/games/1/icon.png"_s << QByteArray()
                              << 200;
        QTest::newRow("release") << QByteArray("GET") << u"/releases/4/TovalinBase-3.2.0.zip"_s
                                 << QByteArray() << 200;
        QTest::newRow("unknown path")
            << QByteArray("GET") << u"/v1/nothing-here"_s << QByteArray() << 404;
        QTest::newRow("wrong method")
            << QByteArray("DELETE") << u"/v1/users/me"_s << QByteArray() << 405;
    }

    // Sends each row's request with no token and compares only the status.
    void publicEndpointsNeedNoToken() {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        HttpExchange http(server_->baseUrl());
        QCOMPARE(http.send(method, target, body).status, status);
    }

    // The facility account lists its players and switches to one. The player then works with its
    // own token while the facility's token stays valid.
    void switchingGivesThePlayerItsOwnSession() {
        HttpExchange facility(server_->baseUrl());
        facility.setToken(login(facility));
        const auto players = facility.get(QStringLiteral("/v1/users/me/facility-users"));
        QCOMPARE(players.status, 200);
        // The list has one entry per seed player, and every entry has a null workplace, unlike the
        // facility account's own profile.
        QCOMPARE(players.json().size(), size_t(server_->seed().players.size()));
        for (const ordered_json& player : players.json())
            QVERIFY(player.at("workplace").is_null());

        const int playerId = server_->seed().players.first().id;
        const auto switched =
            facility.send("POST", QStringLiteral("/v1/users/%1/switch").arg(playerId), {});
        QCOMPARE(switched.status, 200);
        QCOMPARE(keys(switched.json()), QStringList({QStringLiteral("token")}));

        HttpExchange player(server_->baseUrl());
        player.setToken(QString::fromStdString(switched.json().at("token").get<std::string>()));
        const ordered_json me = player.get(QStringLiteral("/v1/users/me")).json();
        QCOMPARE(me.at("id").get<int>(), playerId);
        QVERIFY(me.at("workplace").is_null());
        // A player has no players of its own, so its list is the empty JSON array.
        QCOMPARE(text(player.get(QStringLiteral("/v1/users/me/facility-users")).json()),
                 QStringLiteral("[]"));
        // A player cannot switch on; the facility account cannot switch to itself or a stranger.
        QCOMPARE(
            player.send("POST", QStringLiteral("/v1/users/%1/switch").arg(playerId), {}).status,
            403);
        // Id 100 is the facility account itself, as the last check of this test confirms, and 999
        // is unknown. Both give 404, while a switch attempted from a player's token gives 403.
        QCOMPARE(facility.send("POST", QStringLiteral("/v1/users/100/switch"), {}).status, 404);
        QCOMPARE(facility.send("POST", QStringLiteral("/v1/users/999/switch"), {}).status, 404);
        // The facility's own token stays valid beside the player's.
        QCOMPARE(facility.get(QStringLiteral("/v1/users/me")).json().at("id").get<int>(), 100);
    }

    // Rows for the small seed, queried as facility account 100, whose only favourite is game 3.
    // %5B%5D is the percent-encoded "[]". The expected ids are in ascending order.
    void searchHonoursTheQuery_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("no query") << QString() << QList<int>{1, 2, 3, 4};
        QTest::newRow("favourites off") << u"only_favorite=false"_s << QList<int>{1, 2, 3, 4};
        // Sensor 1 appears in G1 ([1]) and G3 ([1, 2]), so the answer is {1, 3}.
        QTest::newRow("one sensor") << u"sensor_ids%5B%5D=1"_s << QList<int>{1, 3};
        // Values of one kind are alternatives: sensor 1 or 3 matches G1, G3 and G4 ([3]), so the
        // answer is {1, 3, 4}.
        QTest::newRow("sensors are alternatives")
            << u"sensor_ids%5B%5D=1&sensor_ids%5B%5D=3"_s << QList<int>{1, 3, 4};
        // Different kinds must all match: sensor 2 gives G2 and G3, move 1 gives G1 and G2, and
        // only G2 is in both.
        QTest::newRow("kinds must all match")
            << u"sensor_ids%5B%5D=2&move_ids%5B%5D=1"_s << QList<int>{2};
        // Body part 3 gives G3 and G4, and among those only G3 is a favourite of account 100.
        QTest::newRow("body part and favourites")
            << u"body_part_ids%5B%5D=3&only_favorite=true"_s << QList<int>{3};
        QTest::newRow("favourites only") << u"only_favorite=true"_s << QList<int>{3};
        // Sensors 1 or 2 give G1, G2 and G3, move 2 gives G2 and G4, and only_favorite=false adds
        // no filter, which leaves {2}.
        QTest::newRow("as the launcher sends it")
            << u"sensor_ids%5B%5D=1&sensor_ids%5B%5D=2&move_ids%5B%5D=2&only_favorite=false"_s
            << QList<int>{2};
        // Sensor 9 is in no game, so the answer is an empty array rather than an error.
        QTest::newRow("nothing matches") << u"sensor_ids%5B%5D=9"_s << QList<int>{};
    }

    // Replaces init's server with one built on the small seed and uses a token for account 100
    // directly. Every returned game must carry is_favorite true exactly when its id is 3, that
    // account's favourite.
    void searchHonoursTheQuery() {
        QFETCH(QString, query);
        QFETCH(QList<int>, expected);
        server_ = std::make_unique<DevServer>(SeedData::fromJson(smallSeed));
        server_->start();
        HttpExchange http(server_->baseUrl());
        http.setToken(server_->issueToken(100));
        const auto answer = http.get(QStringLiteral("/v1/games/search?") + query);
        QCOMPARE(answer.status, 200);
        QCOMPARE(ids(answer.json()), expected);
        for (const ordered_json& game : answer.json())
            QCOMPARE(game.at("is_favorite").get<bool>(), game.at("id").get<int>() == 3);
    }

    void generatedCatalogueStandsInForTheSeed_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("a few") << 7;
        QTest::newRow("ten thousand") << 10000;
    }

    // Qt's JSON reader here: the answers run to megabytes, which the header-only reader takes
    // seconds to read in a build without optimisation.
    void generatedCatalogueStandsInForTheSeed() {
        // Counts 7 and 10000, both checked against a catalogue the scenario endpoint generates in
        // place of the seed's games.
        QFETCH(int, count);
        HttpExchange http(server_->baseUrl());
        http.setToken(login(http));
        auto search = [&http](const QString& query) {
            return QJsonDocument::fromJson(http.get(u"/v1/games/search"_s + query).body).array();
        };
        // Keeps the first seed game from before the switch, so its key set can be compared with
        // the generated games and its id checked after the seed comes back.
        const QJsonObject seedGame = search({}).at(0).toObject();
        // The scenario body is built as the text {"generated_games":N}, for example
        // {"generated_games":7}.
        QCOMPARE(http.send("POST", u"/__admin/scenario"_s,
                           "{\"generated_games\":" + QByteArray::number(count) + '}')
                     .status,
                 200);
        const auto answer = http.get(u"/v1/games/search"_s);
        QCOMPARE(answer.status, 200);
        // Qt offers brotli, which took the service seconds per megabyte.
        if (answer.body.size() > 1024 * 1024)
            QCOMPARE(answer.header("Content-Encoding"), QByteArray("gzip"));
        // The launcher reads at most 16 MiB of an answer.
        QVERIFY(answer.body.size() < 16 * 1024 * 1024);
        // Parsed with QJsonDocument for speed, as the comment above the test explains. The array
        // must hold exactly count games.
        const QJsonArray games = QJsonDocument::fromJson(answer.body).array();
        QCOMPARE(games.size(), count);
        const SeedData& seed = server_->seed();
        auto known = [&seed](const QString& kind, int id) {
            return kind == u"sensors" ? seed.sensor(id) != nullptr
                   : kind == u"moves" ? seed.move(id) != nullptr
                                      : seed.bodyPart(id) != nullptr;
        };
        int favourites = 0;
        int premiumOnly = 0;
        for (int i = 0; i < count; ++i) {
            const QJsonObject game = games[i].toObject();
            // Generated ids are consecutive from 1000 in answer order, and each name is "Game "
            // followed by its id. With count 7 that gives ids 1000 to 1006.
            QCOMPARE(game[u"id"_s].toInt(), 1000 + i);
            QCOMPARE(game[u"name"_s].toString(), u"Game %1"_s.arg(1000 + i));
            // Each generated game has the same keys as a seed game. QJsonObject::keys() returns
            // them sorted, so only the set is compared here, not the order.
            QCOMPARE(game.keys(), seedGame.keys());
            for (const QString& kind : {u"sensors"_s, u"moves"_s, u"body_parts"_s}) {
                const QJsonArray items = game[kind].toArray();
                QVERIFY(!items.isEmpty());
                for (const QJsonValue& item : items)
                    QVERIFY2(known(kind, item[u"id"_s].toInt()), qPrintable(kind));
            }
            favourites += game[u"is_favorite"_s].toBool() ? 1 : 0;
            const QJsonArray plans = game[u"plans"_s].toArray();
            // Counts the games whose only plan is premium, meaning a single plan with is_premium
            // equal to 1.
            premiumOnly += plans.size() == 1 && plans[0][u"is_premium"_s].toInt() == 1 ? 1 : 0;
        }
        // Both counts must lie strictly between 0 and count, so even the 7-game catalogue mixes
        // favourites with other games and premium-only games with other games.
        QVERIFY(favourites > 0 && favourites < count);
        QVERIFY(premiumOnly > 0 && premiumOnly < count);

        // The query and the favourite switch work on it as on the seed.
        auto ids = [&search](const QString& query) {
            // Collects the ids of a search answer in order, through the Qt-parsed search lambda.
            QList<int> out;
            for (const QJsonValue& game : search(query))
                out.append(game[u"id"_s].toInt());
            return out;
        };
        // The favourite filter must return exactly as many games as were marked is_favorite in the
        // full list.
        const QList<int> favouriteIds = ids(u"?only_favorite=true"_s);
        QCOMPARE(favouriteIds.size(), favourites);
        const qsizetype withSensor = ids(u"?sensor_ids%5B%5D=1"_s).size();
        QVERIFY(withSensor > 0 && withSensor < count);
        // Game 1001 starts out as a non-favourite. Sending hidden:false for it makes it a
        // favourite, so the filter then includes it, and the favourite switch works on generated
        // games too.
        QVERIFY(!favouriteIds.contains(1001));
        QCOMPARE(http.put(u"/v1/users/me/games/1001/favorite"_s, {{"hidden", false}}).status, 200);
        QVERIFY(ids(u"?only_favorite=true"_s).contains(1001));

        // Zero generated games brings the seed catalogue back. Its size and first id match what
        // the test saw before the switch.
        QCOMPARE(http.send("POST", u"/__admin/scenario"_s, R"({"generated_games":0})").status, 200);
        const QList<int> seedIds = ids({});
        QCOMPARE(seedIds.size(), seed.games.size());
        QCOMPARE(seedIds.first(), seedGame[u"id"_s].toInt());
    }

    // The seed holds a game of each kind the launcher has to handle.
    void seedHoldsTheCasesTheLauncherMeets() {
        // Scans every seed game for the shapes the launcher must handle: empty criteria lists,
        // premium-only favourites, large packages, a missing logo and missing staff names.
        HttpExchange http(server_->baseUrl());
        http.setToken(login(http));
        const ordered_json games = http.get(u"/v1/games/search"_s).json();
        // A kind's name is added once for each game whose list of that kind is empty. The exact
        // comparison after sorting therefore means exactly one seed game has each of the three
        // lists empty.
        QStringList emptyLists;
        int premiumOnlyFavourites = 0;
        int withoutLogo = 0;
        int withoutCreditName = 0;
        QList<qint64> largePackages;
        for (const ordered_json& game : games) {
            withoutLogo += game.at("logo_url").is_null() ? 1 : 0;
            for (const auto& [role, name] : game.at("staff_role").items())
                withoutCreditName += role != "credit" && name.is_null() ? 1 : 0;
            for (const char* kind : {"sensors", "moves", "body_parts"}) {
                if (game.at(kind).empty())
                    emptyLists.append(QString::fromLatin1(kind));
            }
            const ordered_json& plans = game.at("plans");
            // A premium-only favourite has a single plan with is_premium 1 and is_favorite true
            // for the demo account.
            if (plans.size() == 1 && plans[0].at("is_premium") == 1 &&
                game.at("is_favorite").get<bool>())
                ++premiumOnlyFavourites;
            const QString url = QString::fromStdString(
                game.at("latest_binary").at("binary_url").get<std::string>());
            // Takes the package path by cutting the base URL off binary_url and sends a HEAD
            // request. A missing Content-Length reads as 0 through toLongLong() and so never
            // counts as large.
            const qint64 length = http.send("HEAD", url.mid(server_->baseUrl().size()), {})
                                      .header("Content-Length")
                                      .toLongLong();
            // Packages of at least 40,000,000 bytes are kept. At least three are needed, and after
            // sorting the largest must reach 300,000,000.
            if (length >= 40'000'000)
                largePackages.append(length);
        }
        emptyLists.sort();
        QCOMPARE(emptyLists, QStringList({u"body_parts"_s, u"moves"_s, u"sensors"_s}));
        QVERIFY(premiumOnlyFavourites > 0);
        std::sort(largePackages.begin(), largePackages.end());
        QVERIFY(largePackages.size() >= 3);
        QVERIFY(largePackages.last() >= 300'000'000);
        QVERIFY(withoutLogo > 0);
        QVERIFY(withoutCreditName > 0);

        // Moves with two icons, with the first alone and with the second alone.
        QSet<QString> iconSets;
        // Encodes each move's icons as two characters, "a" or "-" and "b" or "-". The exact set
        // {ab, a-, -b} means each of the three combinations occurs and no move lacks both icons.
        for (const ordered_json& move : http.get(u"/v1/moves"_s).json())
            iconSets << QString::fromLatin1(move.at("icon_url_a").is_string() ? "a" : "-") +
                            QString::fromLatin1(move.at("icon_url_b").is_string() ? "b" : "-");
        QCOMPARE(iconSets, QSet<QString>({u"ab"_s, u"a-"_s, u"-b"_s}));
    }

    // A long list of moves for the criteria dialog, each with two icons that are served.
    void generatedMovesStandInForTheSeeds() {
        // Replaces the moves with 100 generated ones, named from "Move 1000", and each must have
        // both icon URLs as strings.
        HttpExchange http(server_->baseUrl());
        http.setToken(login(http));
        QCOMPARE(http.send("POST", u"/__admin/scenario"_s, R"({"generated_moves":100})").status,
                 200);
        const ordered_json moves = http.get(u"/v1/moves"_s).json();
        QCOMPARE(moves.size(), size_t(100));
        QCOMPARE(moves.front().at("name").get<std::string>(), "Move 1000");
        for (const ordered_json& move : moves) {
            for (const char* key : {"icon_url_a", "icon_url_b"})
                QVERIFY(move.at(key).is_string());
        }
        // Fetches both icons of the last generated move, cutting the base URL to get a path, so
        // generated icon URLs are served too, not only listed.
        const ordered_json& last = moves.back();
        for (const char* key : {"icon_url_a", "icon_url_b"}) {
            const QString url = QString::fromStdString(last.at(key).get<std::string>());
            QCOMPARE(http.get(url.mid(server_->baseUrl().size())).status, 200);
        }
        // The games keep the seed's moves.
        QCOMPARE(http.send("POST", u"/__admin/scenario"_s, R"({"generated_moves":0})").status, 200);
        QCOMPARE(http.get(u"/v1/moves"_s).json().size(), size_t(server_->seed().moves.size()));
    }

    // "shown" is the compact JSON of the key's value after the patch, and empty means the patch
    // must be refused. For example, {"after":10} is shown as {"after":10,"once":false}, with the
    // missing flag filled in.
    void scenarioKeysAreChecked_data() {
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<QByteArray>("shown"); // the key's value afterwards; empty: refused
        QTest::newRow("generated games")
            << QByteArray(R"({"generated_games":25})") << QByteArray("25");
        QTest::newRow("generated games: negative")
            << QByteArray(R"({"generated_games":-1})") << QByteArray();
        QTest::newRow("generated games: too many")
            << QByteArray(R"({"generated_games":100001})") << QByteArray();
        QTest::newRow("generated games: a fraction")
            << QByteArray(R"({"generated_games":2.5})") << QByteArray();
        QTest::newRow("generated moves")
            << QByteArray(R"({"generated_moves":100})") << QByteArray("100");
        QTest::newRow("generated moves: too many")
            << QByteArray(R"({"generated_moves":10001})") << QByteArray();
        QTest::newRow("cut") << QByteArray(R"({"drop_download":{"after":10}})")
                             << QByteArray(R"({"after":10,"once":false})");
        QTest::newRow("cut once") << QByteArray(R"({"drop_download":{"after":0,"once":true}})")
                                  << QByteArray(R"({"after":0,"once":true})");
        QTest::newRow("no cut") << QByteArray(R"({"drop_download":null})") << QByteArray("null");
        QTest::newRow("cut: no byte count")
            << QByteArray(R"({"drop_download":{"once":true}})") << QByteArray();
        QTest::newRow("cut: negative")
            << QByteArray(R"({"drop_download":{"after":-5}})") << QByteArray();
        QTest::newRow("cut: unknown key")
            << QByteArray(R"({"drop_download":{"after":1,"then":2}})") << QByteArray();
        QTest::newRow("cut: a number") << QByteArray(R"({"drop_download":10})") << QByteArray();
        QTest::newRow("wrong length")
            << QByteArray(R"({"wrong_length":-100})") << QByteArray("-100");
        QTest::newRow("wrong length: text")
            << QByteArray(R"({"wrong_length":"100"})") << QByteArray();
        QTest::newRow("ignore ranges")
            << QByteArray(R"({"ignore_ranges":true})") << QByteArray("true");
        QTest::newRow("zip slip") << QByteArray(R"({"failing_package":"zip-slip"})")
                                  << QByteArray(R"("zip-slip")");
    }

    // Takes the patch's single key, for example "generated_games", from the parsed patch. A
    // refused patch must leave the scenario equal to a default DevScenario, which relies on init()
    // having built a fresh server for this row.
    void scenarioKeysAreChecked() {
        QFETCH(QByteArray, patch);
        QFETCH(QByteArray, shown);
        HttpExchange http(server_->baseUrl());
        const auto answer = http.send("POST", u"/__admin/scenario"_s, patch);
        const std::string key = ordered_json::parse(patch.toStdString()).begin().key();
        if (shown.isEmpty()) {
            QCOMPARE(answer.status, 400);
            QVERIFY(server_->scenario() == DevScenario());
            return;
        }
        QCOMPARE(answer.status, 200);
        // The value must read the same in the POST answer and in a later GET of the scenario.
        QCOMPARE(QByteArray::fromStdString(answer.json().at(key).dump()), shown);
        QCOMPARE(QByteArray::fromStdString(http.get(u"/__admin/scenario"_s).json().at(key).dump()),
                 shown);
    }

    // A sensor id that is not a number gives 400 with VALIDATION_ERROR, and only_favorite takes
    // only the values the other tests use, so "maybe" is refused too.
    void searchRejectsMalformedIds() {
        HttpExchange http(server_->baseUrl());
        http.setToken(login(http));
        const auto answer = http.get(QStringLiteral("/v1/games/search?sensor_ids%5B%5D=one"));
        QCOMPARE(answer.status, 400);
        verifyErrorBody(answer, "VALIDATION_ERROR");
        QCOMPARE(http.get(QStringLiteral("/v1/games/search?only_favorite=maybe")).status, 400);
    }

    // On the small seed, account 100 starts with favourite {3} and player 201 with {1}. Favourites
    // are kept per caller: hidden:false on game 2 gives the facility {2, 3} while the player keeps
    // {1}.
    void favouritesAndReadMarksBelongToTheCaller() {
        server_ = std::make_unique<DevServer>(SeedData::fromJson(smallSeed));
        server_->start();
        HttpExchange facility(server_->baseUrl());
        facility.setToken(server_->issueToken(100));
        HttpExchange player(server_->baseUrl());
        player.setToken(server_->issueToken(201));
        const QString favourites = QStringLiteral("/v1/games/search?only_favorite=true");

        QCOMPARE(facility.put(QStringLiteral("/v1/users/me/games/2/favorite"), {{"hidden", false}})
                     .status,
                 200);
        QCOMPARE(ids(facility.get(favourites).json()), QList<int>({2, 3}));
        QCOMPARE(ids(player.get(favourites).json()), QList<int>({1}));
        // hidden:true takes game 3 off the list, which leaves {2}. Game 99 is not in the seed, so
        // 404. A string where the flag must be a boolean gives 400.
        QCOMPARE(facility.put(QStringLiteral("/v1/users/me/games/3/favorite"), {{"hidden", true}})
                     .status,
                 200);
        QCOMPARE(ids(facility.get(favourites).json()), QList<int>({2}));
        QCOMPARE(facility.put(QStringLiteral("/v1/users/me/games/99/favorite"), {{"hidden", false}})
                     .status,
                 404);
        QCOMPARE(facility.put(QStringLiteral("/v1/users/me/games/1/favorite"), {{"hidden", "no"}})
                     .status,
                 400);

        // Read marks, with the built-in notices.
        server_ = std::make_unique<DevServer>();
        server_->start();
        HttpExchange staff(server_->baseUrl());
        staff.setToken(server_->issueToken(server_->seed().facilityUser.id));
        HttpExchange someone(server_->baseUrl());
        someone.setToken(server_->issueToken(server_->seed().players.first().id));
        int unread = 0;
        // Takes the first built-in notice not already marked read. The test then needs at least
        // one such notice to exist.
        for (const SeedData::Notice& notice : server_->seed().notices) {
            if (!notice.read) {
                unread = notice.id;
                break;
            }
        }
        QVERIFY(unread > 0);
        // Returns the caller's is_read for that notice. A notice missing from the list returns
        // true, so it fails the first check instead of passing unnoticed.
        auto isRead = [&](HttpExchange& http) {
            for (const ordered_json& notice : http.get(QStringLiteral("/v1/informations")).json()) {
                if (notice.at("id").get<int>() == unread)
                    return notice.at("is_read").get<bool>();
            }
            return true;
        };
        // Marking a notice read as the facility account leaves it unread for the player. An
        // unknown notice id gives 404.
        QVERIFY(!isRead(staff));
        QCOMPARE(
            staff.send("PUT", QStringLiteral("/v1/informations/%1/read").arg(unread), {}).status,
            200);
        QVERIFY(isRead(staff));
        QVERIFY(!isRead(someone));
        QCOMPARE(staff.send("PUT", QStringLiteral("/v1/informations/999/read"), {}).status, 404);
    }

    // Updates the last seed player's profile. The request's "desired_part" id comes back as the
    // desired_body_part object, with the name that the built-in body parts give id 2.
    void profileUpdatesShowInMe() {
        HttpExchange http(server_->baseUrl());
        const int playerId = server_->seed().players.last().id;
        http.setToken(server_->issueToken(playerId));
        const ordered_json profile = {{"full_name", "Ito Hana"}, {"full_name_kana", "イトウ ハナ"},
                                      {"country", "japan"},      {"birthday", "2001-04-09"},
                                      {"is_epilepsy", true},     {"disease_name", "Stroke"},
                                      {"desired_part", 2}};
        QCOMPARE(http.put(QStringLiteral("/v1/users/me"), profile).status, 200);
        const ordered_json me = http.get(QStringLiteral("/v1/users/me")).json();
        QCOMPARE(me.at("full_name").get<std::string>(), std::string("Ito Hana"));
        QCOMPARE(me.at("full_name_kana").get<std::string>(), std::string("イトウ ハナ"));
        QCOMPARE(me.at("birthday").get<std::string>(), std::string("2001-04-09"));
        QCOMPARE(me.at("is_epilepsy").get<bool>(), true);
        QCOMPARE(me.at("desired_body_part").at("id").get<int>(), 2);
        QCOMPARE(me.at("desired_body_part").at("name_ja").get<std::string>(), std::string("肘"));
    }

    // Each row breaks one rule of an otherwise valid body. A missing or empty full_name, a wrong
    // type, an unknown id or country, a date not written as year-month-day, or a body that is not
    // JSON must all give 400.
    void invalidProfilesAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no full name") << QByteArray(R"({"full_name_kana":"A"})");
        QTest::newRow("empty full name") << QByteArray(R"({"full_name":""})");
        QTest::newRow("epilepsy as text")
            << QByteArray(R"({"full_name":"A B","is_epilepsy":"yes"})");
        QTest::newRow("unknown body part")
            << QByteArray(R"({"full_name":"A B","desired_part":99})");
        QTest::newRow("other date format")
            << QByteArray(R"({"full_name":"A B","birthday":"09/04/2001"})");
        QTest::newRow("unknown country") << QByteArray(R"({"full_name":"A B","country":"mars"})");
        QTest::newRow("not JSON") << QByteArray("full_name=A");
    }

    // The profile must read byte for byte the same before and after the refused update, so a
    // refused body changes no field, not even the valid ones.
    void invalidProfilesAreRefused() {
        QFETCH(QByteArray, body);
        HttpExchange http(server_->baseUrl());
        http.setToken(server_->issueToken(server_->seed().facilityUser.id));
        const auto before = http.get(QStringLiteral("/v1/users/me")).body;
        const auto answer = http.send("PUT", QStringLiteral("/v1/users/me"), body);
        QCOMPARE(answer.status, 400);
        verifyErrorBody(answer, "VALIDATION_ERROR");
        QCOMPARE(http.get(QStringLiteral("/v1/users/me")).body, before);
    }

    // The workplace must echo every field sent, with id first, in the service's key order, and
    // with service_formats kept in the order sent, [3, 1].
    void facilityUpdatesShowInTheWorkplace() {
        HttpExchange http(server_->baseUrl());
        http.setToken(login(http));
        const int facilityId = server_->seed().facility.id;
        const QString path = QStringLiteral("/v1/facilities/%1").arg(facilityId);
        const ordered_json body = {{"name", "Hinata Rehab"},        {"organization", "Hinata Corp"},
                                   {"service_formats", {3, 1}},     {"num_of_therapist", 12},
                                   {"user_capacity", 30},           {"website", "hinata.example"},
                                   {"phone_number", "06-0000-1111"}};
        QCOMPARE(http.put(path, body).status, 200);
        const ordered_json workplace = http.get(QStringLiteral("/v1/users/me")).json()["workplace"];
        QCOMPARE(text(workplace), text(ordered_json({{"id", facilityId},
                                                     {"name", "Hinata Rehab"},
                                                     {"organization", "Hinata Corp"},
                                                     {"service_formats", {3, 1}},
                                                     {"num_of_therapist", 12},
                                                     {"user_capacity", 30},
                                                     {"website", "hinata.example"},
                                                     {"phone_number", "06-0000-1111"}})));

        // num_of_therapist sent as a string gives 400. The next facility id gives 404, and a
        // player's token gives 403 on the real facility.
        ordered_json textCount = body;
        textCount["num_of_therapist"] = "12";
        QCOMPARE(http.put(path, textCount).status, 400);
        QCOMPARE(http.put(QStringLiteral("/v1/facilities/%1").arg(facilityId + 1), body).status,
                 404);
        HttpExchange player(server_->baseUrl());
        player.setToken(server_->issueToken(server_->seed().players.first().id));
        QCOMPARE(player.put(path, body).status, 403);
    }

    // The service's release is 3.2.0. Only a strictly lower version gets it: 3.1.02 is read as
    // older and a pre-release of 3.2.0 ranks below 3.2.0. With build metadata ("%2B" encodes "+")
    // the version counts as equal, so 404.
    void latestReleaseAnswersOnlyNewerVersions_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::newRow("older") << u"version=3.1.2"_s << 200;
        QTest::newRow("older, lenient text") << u"version=3.1.02"_s << 200;
        QTest::newRow("pre-release of the same") << u"version=3.2.0-beta.1"_s << 200;
        QTest::newRow("same") << u"version=3.2.0"_s << 404;
        QTest::newRow("same with build") << u"version=3.2.0%2B7"_s << 404;
        QTest::newRow("newer") << u"version=10.0.0"_s << 404;
        QTest::newRow("missing") << QString() << 400;
        QTest::newRow("not a version") << u"version=latest"_s << 400;
    }

    // For a 200 answer the release carries exactly id, url and version. Its url must be on the
    // same server, and the archive it serves must begin with the ZIP local-file signature.
    void latestReleaseAnswersOnlyNewerVersions() {
        QFETCH(QString, query);
        QFETCH(int, status);
        HttpExchange http(server_->baseUrl());
        http.setToken(login(http));
        const auto answer = http.get(QStringLiteral("/v1/platform-infos/latest?") + query);
        QCOMPARE(answer.status, status);
        if (status != 200)
            return;
        const ordered_json release = answer.json();
        QCOMPARE(keys(release), QStringList({u"id"_s, u"url"_s, u"version"_s}));
        QCOMPARE(release.at("version").get<std::string>(), std::string("3.2.0"));
        const QString url = QString::fromStdString(release.at("url").get<std::string>());
        QVERIFY(url.startsWith(server_->baseUrl()));
        const auto archive = http.get(url.mid(server_->baseUrl().size()));
        QCOMPARE(archive.status, 200);
        QVERIFY(archive.body.startsWith("PK\x03\x04"));
    }

    // An empty message skips the error-body check. Maintenance blocks even login and package
    // downloads with 503. An unapproved policy leaves only /me and the launcher release open. An
    // unregistered profile leaves /me and the body parts for the form open.
    void scenariosBlockWhatTheRealServiceBlocks_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        const QByteArray maintenance = R"({"maintenance":true})";
        const QByteArray policy = R"({"policy_not_approved":true})";
        const QByteArray profile = R"({"profile_not_registered":true})";
        QTest::newRow("maintenance: me") << maintenance << QByteArray("GET") << u"/v1/users/me"_s
                                         << 503 << QByteArray("UNDER_MAINTENANCE");
        QTest::newRow("maintenance: login") << maintenance << QByteArray("POST") << u"/v1/login"_s
                                            << 503 << QByteArray("UNDER_MAINTENANCE");
        QTest::newRow("maintenance: package")
            << maintenance << QByteArray("GET") << u"/packages/1/1.2.0.zip"_s << 503
            << QByteArray("UNDER_MAINTENANCE");
        QTest::newRow("policy: me answers")
            << policy << QByteArray("GET") << u"/v1/users/me"_s << 200 << QByteArray();
        QTest::newRow("policy: sensors") << policy << QByteArray("GET") << u"/v1/sensors"_s << 403
                                         << QByteArray("POLICY_IS_NOT_APPROVED");
        QTest::newRow("policy: search") << policy << QByteArray("GET") << u"/v1/games/search"_s
                                        << 403 << QByteArray("POLICY_IS_NOT_APPROVED");
        QTest::newRow("policy: players")
            << policy << QByteArray("GET") << u"/v1/users/me/facility-users"_s << 403
            << QByteArray("POLICY_IS_NOT_APPROVED");
        QTest::newRow("policy: launcher release")
            << policy << QByteArray("GET") << u"/v1/platform-infos/latest?version=1.0.0"_s << 200
            << QByteArray();
        QTest::newRow("profile: me answers")
            << profile << QByteArray("GET") << u"/v1/users/me"_s << 200 << QByteArray();
        QTest::newRow("profile: body parts for the form")
            << profile << QByteArray("GET") << u"/v1/body-parts"_s << 200 << QByteArray();
        QTest::newRow("profile: search") << profile << QByteArray("GET") << u"/v1/games/search"_s
                                         << 400 << QByteArray("PROFILE_NOT_REGISTERED");
        QTest::newRow("profile: notices") << profile << QByteArray("GET") << u"/v1/informations"_s
                                          << 400 << QByteArray("PROFILE_NOT_REGISTERED");
    }

    // Logs in before the scenario is set, so maintenance cannot stop the token from being issued.
    // Only the login row is a POST, and its placeholder credentials are never checked because
    // maintenance answers first.
    void scenariosBlockWhatTheRealServiceBlocks() {
        QFETCH(QByteArray, scenario);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        HttpExchange http(server_->baseUrl());
        http.setToken(login(http));
        QCOMPARE(http.send("POST", QStringLiteral("/__admin/scenario"), scenario).status, 200);
        const QByteArray body =
            method == "POST" ? QByteArray(R"({"email":"a","password":"b"})") : QByteArray();
        const auto answer = http.send(method, target, body);
        QCOMPARE(answer.status, status);
        if (!message.isEmpty())
            verifyErrorBody(answer, message.constData());
    }

    // With both flags set, the policy is checked first: sensors give 403. Approving clears that
    // flag, so sensors give 400 for the profile. Saving a profile with only full_name clears the
    // second flag, and sensors then give 200.
    void approvalAndProfileSaveEndTheirScenario() {
        DevScenario scenario;
        scenario.policyNotApproved = true;
        scenario.profileNotRegistered = true;
        server_->setScenario(scenario);
        HttpExchange http(server_->baseUrl());
        http.setToken(login(http));
        QCOMPARE(http.get(QStringLiteral("/v1/sensors")).status, 403);
        QCOMPARE(http.send("PUT", QStringLiteral("/v1/users/policy-approvals"), {}).status, 200);
        QVERIFY(!server_->scenario().policyNotApproved);
        QCOMPARE(http.get(QStringLiteral("/v1/sensors")).status, 400);
        QCOMPARE(http.put(QStringLiteral("/v1/users/me"), {{"full_name", "Sato Haruka"}}).status,
                 200);
        QVERIFY(!server_->scenario().profileNotRegistered);
        QCOMPARE(http.get(QStringLiteral("/v1/sensors")).status, 200);
    }

    // A patch is applied whole or not at all: the unknown key "colour" refuses it, and maintenance
    // stays on although the same patch tried to turn it off.
    void adminEndpointSetsScenarioAndBumpsVersions() {
        HttpExchange http(server_->baseUrl());
        http.setToken(login(http));
        const auto set = http.send("POST", QStringLiteral("/__admin/scenario"),
                                   R"({"maintenance":true,"slow_download":5000})");
        QCOMPARE(set.status, 200);
        QCOMPARE(set.json().at("maintenance").get<bool>(), true);
        QVERIFY(server_->scenario().maintenance);
        QCOMPARE(server_->scenario().slowDownloadBytesPerSecond, qint64(5000));
        QCOMPARE(http.get(QStringLiteral("/v1/users/me")).status, 503);
        // The admin endpoint itself answers during maintenance, and refuses what it cannot use.
        QCOMPARE(
            http.get(QStringLiteral("/__admin/scenario")).json().at("slow_download").get<int>(),
            5000);
        QCOMPARE(http.send("POST", QStringLiteral("/__admin/scenario"),
                           R"({"maintenance":false,"colour":"red"})")
                     .status,
                 400);
        QVERIFY(server_->scenario().maintenance);
        QCOMPARE(http.send("POST", QStringLiteral("/__admin/scenario"),
                           R"({"maintenance":false,"failing_package":"broken-zip"})")
                     .status,
                 200);
        QCOMPARE(server_->scenario().failingPackage, DevScenario::PackageFailure::BrokenZip);

        // Bumping game 1 changes its version. The first game in the search, taken here to be game
        // 1, then shows the new version and packageUrl(1) as its binary URL.
        const QString before = server_->gameVersion(1);
        const auto bumped = http.send("POST", QStringLiteral("/__admin/games/1/bump"), {});
        QCOMPARE(bumped.status, 200);
        const QString after =
            QString::fromStdString(bumped.json().at("version").get<std::string>());
        QVERIFY(after != before);
        QCOMPARE(server_->gameVersion(1), after);
        const ordered_json first = http.get(QStringLiteral("/v1/games/search")).json().at(0);
        QCOMPARE(QString::fromStdString(first.at("latest_binary").at("version").get<std::string>()),
                 after);
        QCOMPARE(
            QString::fromStdString(first.at("latest_binary").at("binary_url").get<std::string>()),
            server_->packageUrl(1));
        // Bumping an unknown game gives 404.
        QCOMPARE(http.send("POST", QStringLiteral("/__admin/games/999/bump"), {}).status, 404);
    }

    // Tokens and the request log for tests in another process, which cannot call the class.
    void adminEndpointsForOtherProcesses_data() {
        // tokenFor is the account a 200 answer's token must open, or 0 for rows with no token to
        // try. The built-in seed gives the same facility and player ids the running server uses.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("tokenFor"); // the account a 200 token answer opens; 0: none
        const SeedData seed = SeedData::builtIn();
        const int facility = seed.facilityUser.id;
        const int player = seed.players.first().id;
        const QString tokenOf = u"/__admin/users/%1/token"_s;
        QTest::newRow("token for the facility")
            << QByteArray("POST") << tokenOf.arg(facility) << 200 << facility;
        QTest::newRow("token for a player")
            << QByteArray("POST") << tokenOf.arg(player) << 200 << player;
        QTest::newRow("token for nobody") << QByteArray("POST") << tokenOf.arg(999999) << 404 << 0;
        // A 20-digit id, too large for a 64-bit integer, is still answered as an unknown account
        // with 404.
        QTest::newRow("token for a huge id")
            << QByteArray("POST") << tokenOf.arg(u"99999999999999999999"_s) << 404 << 0;
        QTest::newRow("token by GET") << QByteArray("GET") << tokenOf.arg(facility) << 405 << 0;
        QTest::newRow("requests by PUT") << QByteArray("PUT") << u"/__admin/requests"_s << 405 << 0;
        QTest::newRow("unknown admin path")
            << QByteArray("GET") << u"/__admin/users/1"_s << 404 << 0;
    }

    // Sends each request without a token, since these admin routes need none. Unknown admin paths
    // answer 404 with a help message, and a token answer is checked by opening /v1/users/me with
    // it.
    void adminEndpointsForOtherProcesses() {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(int, tokenFor);
        HttpExchange http(server_->baseUrl());
        const auto answer = http.send(method, target, {});
        QCOMPARE(answer.status, status);
        // Only the 404 rows not aimed at a token carry the help message, which must name each of
        // the four admin endpoints.
        if (status == 404 && !target.endsWith(u"/token"_s)) {
            // The help lists every admin endpoint.
            const QString help =
                QString::fromStdString(answer.json().at("message").get<std::string>());
            for (const char* endpoint : {"/__admin/requests", "/__admin/users/<id>/token",
                                         "/__admin/forget-tokens", "/__admin/scenario"})
                QVERIFY2(help.contains(QLatin1String(endpoint)), qPrintable(help));
        }
        if (tokenFor == 0)
            return;
        http.setToken(QString::fromStdString(answer.json().at("token").get<std::string>()));
        const auto me = http.get(u"/v1/users/me"_s);
        QCOMPARE(me.status, 200);
        QCOMPARE(me.json().at("id").get<int>(), tokenFor);
    }

    // Makes three requests with the facility token, then reads them back through the admin
    // endpoint, oldest first.
    void adminRequestsListWhatWasRecorded() {
        HttpExchange http(server_->baseUrl());
        const QString token = server_->issueToken(server_->seed().facilityUser.id);
        http.setToken(token);
        http.get(u"/v1/games/search?sensor_ids%5B%5D=1&only_favorite=true&flag"_s);
        http.put(u"/v1/users/me/games/4/favorite"_s, {{"hidden", false}});
        // Seven bytes given with an explicit length, because the literal holds a NUL and a const
        // char* constructor would stop there. 0xff and 0xfe keep the bytes from being valid UTF-8
        // text.
        const QByteArray binary("\xff\xfe\x00\x01zip", 7);
        http.send("POST", u"/v1/binary"_s, binary);

        HttpExchange admin(server_->baseUrl());
        const auto listed = admin.get(u"/__admin/requests"_s);
        QCOMPARE(listed.status, 200);
        QCOMPARE(listed.header("Content-Type"), QByteArray("application/json"));
        const ordered_json all = listed.json();
        QVERIFY(all.is_array());
        // Three entries: search, favourite and binary. The admin GET making this list is not among
        // them.
        QCOMPARE(all.size(), size_t(3)); // oldest first; admin calls are not among them

        const ordered_json& search = all.at(0);
        QCOMPARE(keys(search),
                 u"method path raw_query query headers body body_base64"_s.split(u' '));
        QCOMPARE(text(search.at("method")), u"\"GET\""_s);
        QCOMPARE(text(search.at("path")), u"\"/v1/games/search\""_s);
        QCOMPARE(text(search.at("raw_query")), u"\"sensor_ids%5B%5D=1&only_favorite=true&flag\""_s);
        // The query keeps every pair in order with "%5B%5D" decoded to "[]", and a name with no
        // "=" such as "flag" gets an empty value.
        QCOMPARE(text(search.at("query")),
                 uR"([["sensor_ids[]","1"],["only_favorite","true"],["flag",""]])"_s);
        QCOMPARE(text(search.at("body")), u"\"\""_s);
        QCOMPARE(text(search.at("body_base64")), u"\"\""_s);
        QStringList authorization;
        // Each header is a two-element [name, value] array. Names are compared in lower case, and
        // exactly one Authorization header must carry the token.
        for (const ordered_json& header : search.at("headers")) {
            QCOMPARE(header.size(), size_t(2));
            if (QString::fromStdString(header.at(0).get<std::string>()).toLower() ==
                u"authorization")
                authorization.append(QString::fromStdString(header.at(1).get<std::string>()));
        }
        QCOMPARE(authorization, QStringList{u"Bearer "_s + token});

        const ordered_json& favourite = all.at(1);
        QCOMPARE(text(favourite.at("method")), u"\"PUT\""_s);
        QCOMPARE(text(favourite.at("path")), u"\"/v1/users/me/games/4/favorite\""_s);
        QCOMPARE(QString::fromStdString(favourite.at("body").get<std::string>()),
                 uR"({"hidden":false})"_s);
        // For a text body the base64 form holds the same bytes as the text.
        QCOMPARE(QByteArray::fromBase64(
                     QByteArray::fromStdString(favourite.at("body_base64").get<std::string>())),
                 QByteArray(R"({"hidden":false})"));

        // Bytes that are not text: no body text, the exact bytes in base64.
        const ordered_json& raw = all.at(2);
        QCOMPARE(text(raw.at("path")), u"\"/v1/binary\""_s);
        QVERIFY(raw.at("body").is_null());
        QCOMPARE(QByteArray::fromBase64(
                     QByteArray::fromStdString(raw.at("body_base64").get<std::string>())),
                 binary);

        // DELETE empties the log, which the class reports too. The next request is then the log's
        // only entry.
        const auto cleared = admin.send("DELETE", u"/__admin/requests"_s, {});
        QCOMPARE(cleared.status, 200);
        QVERIFY(server_->requests().isEmpty());
        http.get(u"/v1/sensors"_s);
        const ordered_json after = admin.get(u"/__admin/requests"_s).json();
        QCOMPARE(after.size(), size_t(1));
        QCOMPARE(text(after.at(0).at("path")), u"\"/v1/sensors\""_s);
    }

    // A scripted answer with times = 1 is used once, after a 300 ms delay, and the check allows
    // 290 ms. The next request reaches the service, which answers 401 because no token is set.
    void scriptedAnswersOverrideTheService() {
        HttpExchange http(server_->baseUrl());
        ScriptedAnswer failing = ScriptedAnswer::error(502, "BAD_GATEWAY");
        failing.delay = std::chrono::milliseconds(300);
        failing.times = 1;
        server_->setScriptedAnswer(u"GET"_s, u"/v1/sensors"_s, failing);
        const auto first = http.get(QStringLiteral("/v1/sensors"));
        QCOMPARE(first.status, 502);
        QVERIFY2(first.elapsedMs >= 290, qPrintable(QString::number(first.elapsedMs)));
        QCOMPARE(first.json().at("message").get<std::string>(), std::string("BAD_GATEWAY"));
        // Used up: the service answers again, here with its token check.
        QCOMPARE(http.get(QStringLiteral("/v1/sensors")).status, 401);

        // A scripted answer with times left unset served both requests of the loop. Only
        // removeScriptedAnswer() lets the service's own 401 through again.
        ScriptedAnswer page;
        page.status = 200;
        page.contentType = "text/html";
        page.body = "<html>hello</html>";
        server_->setScriptedAnswer(u"GET"_s, u"/v1/moves"_s, page);
        for (int i = 0; i < 2; ++i) {
            const auto answer = http.get(QStringLiteral("/v1/moves"));
            QCOMPARE(answer.status, 200);
            QCOMPARE(answer.body, page.body);
            QCOMPARE(answer.header("Content-Type"), QByteArray("text/html"));
        }
        server_->removeScriptedAnswer(u"GET"_s, u"/v1/moves"_s);
        QCOMPARE(http.get(QStringLiteral("/v1/moves")).status, 401);
    }

    // The hostile bodies, as they go over the wire: read from a bare socket that asks for
    // compression, so nothing in between reassembles or inflates them.
    void hostileScriptedAnswers() {
        // deep(n) nests n empty arrays, or n objects under the key "a" when the second argument is
        // true. deep(1) is a single empty array.
        QCOMPARE(ScriptedAnswer::deep(3).body, "[[[]]]"_ba);
        QCOMPARE(ScriptedAnswer::deep(3, true).body, R"({"a":{"a":{}}})"_ba);
        QCOMPARE(ScriptedAnswer::deep(1).body, "[]"_ba);

        const QByteArray body = R"({"id":1})";
        ScriptedAnswer endless = ScriptedAnswer::json(200, {{"id", 1}});
        // An endless answer repeats the body without end, a trickled one sends it slowly, and cut
        // announces 100 bytes but sends only the 8 of {"id":1}.
        endless.endless = true;
        server_->setScriptedAnswer(u"GET"_s, u"/v1/endless"_s, endless);
        ScriptedAnswer trickle = ScriptedAnswer::json(200, {{"id", 1}});
        trickle.trickle = std::chrono::milliseconds(100);
        server_->setScriptedAnswer(u"GET"_s, u"/v1/trickle"_s, trickle);
        ScriptedAnswer cut = ScriptedAnswer::json(200, {{"id", 1}});
        cut.announcedLength = 100;
        server_->setScriptedAnswer(u"GET"_s, u"/v1/cut"_s, cut);

        // Sends a raw HTTP/1.1 request with Connection: close that offers gzip and br. If the
        // connection fails within 5 s nothing is written, the returned socket reads nothing, and
        // the size checks that follow fail.
        auto open = [this](const QByteArray& path) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), server_->port());
            if (socket->waitForConnected(5000))
                socket->write("GET " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip, br\r\n"
                              "Connection: close\r\n\r\n");
            return socket;
        };
        // Reads until `enough` bytes came or the server closed; counts the reads it took.
        auto read = [](QTcpSocket& socket, qsizetype enough, int* reads = nullptr) {
            QByteArray received;
            // Stops once enough bytes have come, or when waitForReadyRead gives up after 5 s
            // without data or because the server closed.
            while (received.size() < enough && socket.waitForReadyRead(5000)) {
                received += socket.readAll();
                if (reads)
                    ++*reads;
            }
            return received;
        };
        // The header block up to the first blank line, in lower case, so header names match
        // whatever case the server writes them in.
        auto head = [](const QByteArray& received) {
            return received.left(received.indexOf("\r\n\r\n")).toLower();
        };

        const auto endlessSocket = open("/v1/endless");
        // Reads at least 1 << 20 = 1,048,576 bytes. The endless answer must be chunked, with no
        // length and no compression despite the offered gzip, and it must repeat the 8-byte body
        // more than 1000 times.
        const QByteArray endlessBytes = read(*endlessSocket, 1 << 20);
        QVERIFY(endlessBytes.size() >= 1 << 20);
        QVERIFY2(head(endlessBytes).contains("transfer-encoding: chunked"),
                 head(endlessBytes).constData());
        QVERIFY(!head(endlessBytes).contains("content-length"));
        QVERIFY(!head(endlessBytes).contains("content-encoding"));
        QVERIFY(endlessBytes.count(body) > 1000);
        // abort() drops the connection at once, so the endless answer stops before the next part
        // of the test.
        endlessSocket->abort();

        const auto trickleSocket = open("/v1/trickle");
        int reads = 0;
        // 1000 bytes is more than the whole answer, so the loop ends only when the server closes,
        // as Connection: close asks. Each read is counted.
        const QByteArray trickled = read(*trickleSocket, 1000, &reads);
        QVERIFY2(head(trickled).contains("content-length: 8"), head(trickled).constData());
        QVERIFY(!head(trickled).contains("content-encoding"));
        QVERIFY2(trickled.endsWith(QByteArray("\r\n\r\n" + body)), trickled.constData());
        // The head with the first byte, then the other seven one by one.
        QVERIFY2(reads >= body.size(), qPrintable(QString::number(reads)));

        // The server sends the 8 real bytes against the announced 100 and then closes. That leaves
        // the socket unconnected with a short body.
        const auto cutSocket = open("/v1/cut");
        const QByteArray cutShort = read(*cutSocket, 1000);
        QVERIFY2(head(cutShort).contains("content-length: 100"), head(cutShort).constData());
        QVERIFY2(cutShort.endsWith(QByteArray("\r\n\r\n" + body)), cutShort.constData());
        QCOMPARE(cutSocket->state(), QAbstractSocket::UnconnectedState);
    }

    // Clears the log after logging in, so only the search and the favourite remain. The admin GET
    // after them is not recorded either.
    void requestsAreRecordedAsSent() {
        HttpExchange http(server_->baseUrl());
        const QString token = login(http);
        http.setToken(token);
        http.setLanguage("ja");
        server_->clearRequests();
        const QString raw = u"sensor_ids%5B%5D=1&sensor_ids%5B%5D=2&move_ids%5B%5D=3"
                            u"&only_favorite=false"_s;
        http.get(QStringLiteral("/v1/games/search?") + raw);
        http.put(QStringLiteral("/v1/users/me/games/4/favorite"), {{"hidden", false}});
        http.get(QStringLiteral("/__admin/scenario"));

        const QList<RecordedRequest> all = server_->requests();
        QCOMPARE(all.size(), 2); // admin calls are not recorded
        const RecordedRequest& search = all[0];
        QCOMPARE(search.method, u"GET"_s);
        QCOMPARE(search.path, u"/v1/games/search"_s);
        QCOMPARE(search.rawQuery, raw);
        const QList<std::pair<QString, QString>> pairs = {{u"sensor_ids[]"_s, u"1"_s},
                                                          {u"sensor_ids[]"_s, u"2"_s},
                                                          {u"move_ids[]"_s, u"3"_s},
                                                          {u"only_favorite"_s, u"false"_s}};
        QCOMPARE(search.query, pairs);
        // queryValues returns every value of a repeated name in the order sent, here 1 and 2 for
        // "sensor_ids[]".
        QCOMPARE(search.queryValues(u"sensor_ids[]"_s), QStringList({u"1"_s, u"2"_s}));
        QCOMPARE(search.header("authorization"), QByteArray("Bearer " + token.toUtf8()));
        QCOMPARE(search.header("X-DASHBOARD-LANGUAGE"), QByteArray("ja"));
        QCOMPARE(search.header("User-Agent"), QByteArray("Tovalin/Windows"));
        // The recorded headers are the request's own. REMOTE_ADDR, a server-side variable, is not
        // among them.
        QVERIFY(!search.hasHeader("REMOTE_ADDR"));

        const QList<RecordedRequest> favourites =
            server_->requests(u"PUT"_s, u"/v1/users/me/games/4/favorite"_s);
        QCOMPARE(favourites.size(), 1);
        // json() parses the recorded body, which reads back as the compact {"hidden":false}.
        QCOMPARE(text(favourites[0].json()), QStringLiteral(R"({"hidden":false})"));
        server_->clearRequests();
        QVERIFY(server_->requests().isEmpty());
    }

    // Two tokenless requests, one without and one with the "ja" language. The display text changes
    // with the language while the machine-readable message code stays the same.
    void displayMessagesFollowTheRequestLanguage() {
        HttpExchange http(server_->baseUrl());
        const auto english = http.get(QStringLiteral("/v1/users/me"));
        http.setLanguage("ja");
        const auto japanese = http.get(QStringLiteral("/v1/users/me"));
        const QString en =
            QString::fromStdString(english.json().at("display_message").get<std::string>());
        const QString ja =
            QString::fromStdString(japanese.json().at("display_message").get<std::string>());
        QVERIFY(en != ja);
        QVERIFY(ja.contains(QStringLiteral("ログイン")));
        QCOMPARE(text(japanese.json().at("message")), text(english.json().at("message")));
    }

    // A known log name is accepted with 201, an unknown name gives 404, and an entry without
    // app_user_id gives 400.
    void appLogsAreAccepted() {
        HttpExchange http(server_->baseUrl());
        http.setToken(login(http));
        const ordered_json entry = {{"app_user_id", 100}, {"game_id", 3}};
        QCOMPARE(http.post(QStringLiteral("/v1/app-logs/game_dl_history"), entry).status, 201);
        QCOMPARE(http.post(QStringLiteral("/v1/app-logs/other_log"), entry).status, 404);
        QCOMPARE(http.post(QStringLiteral("/v1/app-logs/game_dl_history"), {{"game_id", 3}}).status,
                 400);
    }

    // A PUT with neither Content-Length nor a body must be answered within 3 s as a request with
    // an empty body, rather than kept waiting for a body.
    void aBodilessRequestWithoutLengthIsAnswered() {
        const QString token = server_->issueToken(server_->seed().facilityUser.id);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server_->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("PUT /v1/users/policy-approvals HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Authorization: Bearer " +
                     token.toUtf8() + "\r\n\r\n");
        QVERIFY(socket.waitForReadyRead(3000));
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 200"));
    }

    // At 2000 bytes per second a 100,000-byte package would take about 50 s. stop() must still
    // return within a second while that download runs and an idle kept-alive connection is open.
    void stopEndsIdleConnectionsAndRunningDownloads() {
        DevScenario slow;
        slow.slowDownloadBytesPerSecond = 2000;
        server_->setScenario(slow);
        HttpExchange idle(server_->baseUrl());
        QCOMPARE(idle.get(QStringLiteral("/v1/sensors")).status, 401); // keeps its connection

        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> download(manager.get(QNetworkRequest(
            QUrl(server_->baseUrl() + QStringLiteral("/packages/1/1.2.0.zip?size=100000")))));
        QSignalSpy progress(download.get(), &QNetworkReply::downloadProgress);
        // Waits until some bytes have arrived, so the download is certainly running when stop() is
        // called.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && download->bytesAvailable() > 0, 5000);

        QElapsedTimer clock;
        clock.start();
        server_->stop();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // The cut-off download must finish with an error rather than hang or end as a complete
        // file.
        QTRY_VERIFY_WITH_TIMEOUT(download->isFinished(), 5000);
        QVERIFY(download->error() != QNetworkReply::NoError);
    }
};

// Runs the tests under a QCoreApplication without a GUI. The QTRY checks spin its event loop,
// which the QNetworkAccessManager download needs.
QTEST_GUILESS_MAIN(DevServerApiTest)
#include "dev_server_api_test.moc"
