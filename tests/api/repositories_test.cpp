// The endpoint services and the repositories over real HTTP against the demo service: what each
// operation sends, how answers become records, and where failures go.

#include "api_test_environment.h"

#include "data/api/api_client.h"
#include "data/api/api_client_creator.h"
#include "data/api/services/logging_service.h"
#include "data/app_context.h"
#include "data/logger/logger.h"
#include "data/repository/app_log_repository_impl.h"
#include "data/repository/body_part_repository_impl.h"
#include "data/repository/facility_repository_impl.h"
#include "data/repository/game_repository_impl.h"
#include "data/repository/information_repository_impl.h"
#include "data/repository/move_repository_impl.h"
#include "data/repository/platform_info_repository_impl.h"
#include "data/repository/sensor_repository_impl.h"
#include "data/repository/user_repository_impl.h"
#include "domain/exception/tovalin_exception.h"
#include "domain/exception/type_failure.h"
#include "support/async.h"
#include "support/dot_env.h"
#include "support/task_runner.h"

#include <QTest>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One of each, built the way the wiring builds them: each on a client of its own.
struct Repositories {
    UserRepositoryImpl user;
    FacilityRepositoryImpl facility;
    GameRepositoryImpl game;
    BodyPartRepositoryImpl bodyPart;
    MoveRepositoryImpl move;
    SensorRepositoryImpl sensor;
    InformationRepositoryImpl information;
    PlatformInfoRepositoryImpl platformInfo;
    AppLogRepositoryImpl appLog;
};

// Rethrows the stored exception only to learn its dynamic type. typeid on the caught
// std::exception reference names the most-derived class, so a TypeFailure reports its own name
// rather than the base's. Anything not derived from std::exception becomes "unknown". The names
// are compared only against typeid(...).name() of the expected class, never against written text.
QByteArray typeOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return typeid(e).name();
    } catch (...) {
        return "unknown";
    }
}

// Runs the call and returns the type name of whatever it throws. If nothing is thrown it returns
// an empty QByteArray, which is what the tables use for "no failure".
QByteArray failureType(const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        return typeOf(std::current_exception());
    }
    return {};
}

// Chooses at compile time how to reach each record's id: a pointer with an id field, a pointer
// with id(), a value with id(), or else a value's id field. The ids come back in list order, so
// comparing with seedIds also checks the order of the answer.
template <typename T> QList<qint64> idsOf(const QList<T>& records) {
    QList<qint64> ids;
    for (const auto& record : records) {
        if constexpr (requires { record->id; })
            ids << record->id;
        else if constexpr (requires { record->id(); })
            ids << record->id();
        else if constexpr (requires { record.id(); })
            ids << record.id();
        else
            ids << record.id;
    }
    return ids;
}

// Seed records are always read through a plain id field; this gives the expected side of each
// comparison.
template <typename T> QList<qint64> seedIds(const QList<T>& records) {
    QList<qint64> ids;
    for (const auto& record : records)
        ids << record.id;
    return ids;
}

} // namespace

using Call = std::function<QCoro::Task<void>(Repositories&)>;
using ListCall = std::function<QCoro::Task<QList<qint64>>(Repositories&)>;
using DetachedCall = std::function<void(Repositories&)>;
// These declarations let the three std::function types serve as QTest column types and be read
// back with QFETCH.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(ListCall)
Q_DECLARE_METATYPE(DetachedCall)

class RepositoriesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    // Built in init only after the facility login has been stored, and released in cleanup before
    // the environment.
    std::unique_ptr<Repositories> repositories_;
    // Exceptions handed to the Async failure handler installed in init. The tests read its size to
    // catch failures of requests that were only started.
    QList<std::exception_ptr> failures_;
    // Login stored for the seed's facility user. endpoints expects its token in every request's
    // Authorization header, including the login request.
    AuthPtr facilityLogin_;

    DevServer& server() { return env_->server(); }

private slots:
    // Order matters here: the environment and its server come first, then the failure list is
    // emptied and the handler is installed. Then the login is stored, and only then are the
    // repositories created.
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        failures_.clear();
        // Replaces any earlier handler and captures this. startedOnlyFailureWithoutHandlerIsLogged
        // clears it again with an empty function.
        Async::setFailureHandler([this](std::exception_ptr error) { failures_ << error; });
        facilityLogin_ = env_->storeLogin(server().seed().facilityUser.id);
        repositories_ = std::make_unique<Repositories>();
    }

    // Repositories and their clients are released before the environment they talk to.
    void cleanup() {
        repositories_.reset();
        env_.reset();
    }

    // Each row holds one operation and the request it must produce. The method, the path, the raw
    // (still percent-encoded) query and the body are all compared exactly.
    void endpoints_data() {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("body"); // exactly as sent; empty for none

        const QString none;
        QTest::newRow("login")
            << Call([](Repositories& r) -> QCoro::Task<void> {
                   co_await r.user.login(u"demo@tovalin.test"_s, u"rehab-demo-2024"_s);
               })
            << u"POST"_s << u"/v1/login"_s << none
            << R"({"email":"demo@tovalin.test","password":"rehab-demo-2024"})"_ba;
        QTest::newRow("me") << Call([](Repositories& r) -> QCoro::Task<void> {
            co_await r.user.me();
        }) << u"GET"_s << u"/v1/users/me"_s
                            << none << QByteArray();
        QTest::newRow("facility users")
            << Call([](Repositories& r) -> QCoro::Task<void> { co_await r.user.facilityUsers(); })
            << u"GET"_s << u"/v1/users/me/facility-users"_s << none << QByteArray();
        QTest::newRow("player profile")
            << Call([](Repositories& r) -> QCoro::Task<void> {
                   UserProfileOptions options;
                   // Late evening ten hours behind UTC: in UTC it is already the next day.
                   options.birthday =
                       QDateTime(QDate(2001, 4, 9), QTime(23, 30), QTimeZone(-10 * 3600));
                   options.country = Country::JAPAN;
                   options.desiredPart = 1;
                   options.diseaseName = u"Stroke"_s;
                   options.fullNameKana = u"タナカ ケン"_s;
                   options.isEpilepsy = true;
                   // The expected body shows the birthday as the calendar date in the value's own
                   // zone (2001-04-09), although in UTC it is 2001-04-10 09:30. The keys always
                   // appear in one fixed order, whatever order the options were set in, and
                   // Country::JAPAN is written as "japan".
                   co_await r.user.updateProfile(u"Tanaka Ken"_s, options);
               })
            << u"PUT"_s << u"/v1/users/me"_s << none
            << R"({"full_name":"Tanaka Ken","full_name_kana":"タナカ ケン",)"
               R"("country":"japan","birthday":"2001-04-09",)"
               R"("is_epilepsy":true,"disease_name":"Stroke",)"
               R"("desired_part":1})"_ba;
        // With no options the unset fields go out as explicit nulls, and is_epilepsy goes out as
        // false rather than null.
        QTest::newRow("player profile, full name only")
            << Call([](Repositories& r) -> QCoro::Task<void> {
                   co_await r.user.updateProfile(u"Sato Haruka"_s);
               })
            << u"PUT"_s << u"/v1/users/me"_s << none
            << R"({"full_name":"Sato Haruka","full_name_kana":null,"country":null,)"
               R"("birthday":null,"is_epilepsy":false,"disease_name":null,"desired_part":null})"_ba;
        QTest::newRow("player profile, birthday only")
            << Call([](Repositories& r) -> QCoro::Task<void> {
                   UserProfileOptions options;
                   // Midnight in UTC gives the same date in either reading, so this row checks the
                   // date format on its own.
                   options.birthday = QDateTime(QDate(1952, 6, 14), QTime(0, 0), QTimeZone::utc());
                   options.isEpilepsy = false;
                   co_await r.user.updateProfile(u"Tanaka Ken"_s, options);
               })
            << u"PUT"_s << u"/v1/users/me"_s << none
            << R"({"full_name":"Tanaka Ken","full_name_kana":null,"country":null,)"
               R"("birthday":"1952-06-14","is_epilepsy":false,"disease_name":null,)"
               R"("desired_part":null})"_ba;
        // The player id goes into the path; nothing is sent in the body.
        QTest::newRow("switch user")
            << Call([](Repositories& r) -> QCoro::Task<void> { co_await r.user.switchUser(201); })
            << u"POST"_s << u"/v1/users/201/switch"_s << none << QByteArray();
        QTest::newRow("approve policy")
            << Call([](Repositories& r) -> QCoro::Task<void> { co_await r.user.approvePolicy(); })
            << u"PUT"_s << u"/v1/users/policy-approvals"_s << none << QByteArray();
        QTest::newRow("facility profile")
            << Call([](Repositories& r) -> QCoro::Task<void> {
                   const QList<qint64> formats{8, 4};
                   // The service formats are sent in the order given ([8,4]), not sorted;
                   // recordsFromTheService reads them back as {4,8}. The website keeps its query
                   // string unescaped inside the JSON.
                   co_await r.facility.updateProfile(
                       10, u"Sakura Center"_s, u"Midori Corp"_s, formats, 6, 40,
                       QUrl(u"https://sakura-rehab.example/about?lang=ja"_s), u"03-1234-5678"_s);
               })
            << u"PUT"_s << u"/v1/facilities/10"_s << none
            << R"({"name":"Sakura Center","organization":"Midori Corp","service_formats":[8,4],)"
               R"("num_of_therapist":6,"user_capacity":40,)"
               R"("website":"https://sakura-rehab.example/about?lang=ja",)"
               R"("phone_number":"03-1234-5678"})"_ba;
        QTest::newRow("search") << Call([](Repositories& r) -> QCoro::Task<void> {
            const QList<qint64> bodyParts{1, 2};
            const QList<qint64> moves{3};
            const QList<qint64> sensors{4};
            // The query lists sensor_ids, then move_ids, then body_part_ids, then only_favorite,
            // whatever the order of the arguments. Each id is a repeated key, with its brackets
            // percent-encoded as %5B%5D.
            co_await r.game.search(bodyParts, moves, true, sensors);
        }) << u"GET"_s << u"/v1/games/search"_s
                                << u"sensor_ids%5B%5D=4&move_ids%5B%5D=3&body_part_ids%5B%5D=1&"
                                   u"body_part_ids%5B%5D=2&only_favorite=true"_s
                                << QByteArray();
        QTest::newRow("search, nothing selected, favourites off")
            << Call([](Repositories& r) -> QCoro::Task<void> {
                   const QList<qint64> none;
                   // Empty lists add no keys at all, but a false favourites switch is still sent.
                   co_await r.game.search(none, none, false, none);
               })
            << u"GET"_s << u"/v1/games/search"_s << u"only_favorite=false"_s << QByteArray();
        QTest::newRow("search without favourites switch")
            << Call([](Repositories& r) -> QCoro::Task<void> {
                   const QList<qint64> sensors{2, 1};
                   const QList<qint64> none;
                   // std::nullopt leaves only_favorite out entirely, and the sensor ids keep the
                   // order they were given (2, then 1).
                   co_await r.game.search(none, none, std::nullopt, sensors);
               })
            << u"GET"_s << u"/v1/games/search"_s << u"sensor_ids%5B%5D=2&sensor_ids%5B%5D=1"_s
            << QByteArray();
        QTest::newRow("mark favourite") << Call([](Repositories& r) -> QCoro::Task<void> {
            // favorite is not awaited: it starts the request and returns at once. co_return is
            // what makes the lambda a coroutine. The body carries the negation of the flag, so
            // true is sent as {"hidden":false}.
            r.game.favorite(2, true);
            co_return;
        }) << u"PUT"_s << u"/v1/users/me/games/2/favorite"_s
                                        << none << R"({"hidden":false})"_ba;
        QTest::newRow("remove favourite") << Call([](Repositories& r) -> QCoro::Task<void> {
            r.game.favorite(1, false);
            co_return;
        }) << u"PUT"_s << u"/v1/users/me/games/1/favorite"_s
                                          << none << R"({"hidden":true})"_ba;
        QTest::newRow("body parts")
            << Call([](Repositories& r) -> QCoro::Task<void> { co_await r.bodyPart.list(); })
            << u"GET"_s << u"/v1/body-parts"_s << none << QByteArray();
        QTest::newRow("moves") << Call([](Repositories& r) -> QCoro::Task<void> {
            co_await r.move.list();
        }) << u"GET"_s << u"/v1/moves"_s
                               << none << QByteArray();
        QTest::newRow("sensors") << Call([](Repositories& r) -> QCoro::Task<void> {
            co_await r.sensor.list();
        }) << u"GET"_s << u"/v1/sensors"_s
                                 << none << QByteArray();
        QTest::newRow("notices") << Call([](Repositories& r) -> QCoro::Task<void> {
            co_await r.information.list();
        }) << u"GET"_s << u"/v1/informations"_s
                                 << none << QByteArray();
        QTest::newRow("read notice")
            << Call([](Repositories& r) -> QCoro::Task<void> { co_await r.information.read(3); })
            << u"PUT"_s << u"/v1/informations/3/read"_s << none << QByteArray();
        QTest::newRow("latest release") << Call([](Repositories& r) -> QCoro::Task<void> {
            // Version(3, 1, 2) becomes the single query pair version=3.1.2.
            co_await r.platformInfo.latest(Version(3, 1, 2));
        }) << u"GET"_s << u"/v1/platform-infos/latest"_s
                                        << u"version=3.1.2"_s << QByteArray();
        QTest::newRow("latest release, pre-release version")
            << Call([](Repositories& r) -> QCoro::Task<void> {
                   // The '+' of the build metadata is percent-encoded as %2B, so the server cannot
                   // read it as a space.
                   co_await r.platformInfo.latest(Version::parse(u"3.2.0-beta.1+7"_s));
               })
            << u"GET"_s << u"/v1/platform-infos/latest"_s << u"version=3.2.0-beta.1%2B7"_s
            << QByteArray();
        QTest::newRow("download history") << Call([](Repositories& r) -> QCoro::Task<void> {
            // This is started only, like favorite; the request body holds the player id and the
            // game id.
            r.appLog.saveGameDlHistory(201, 7);
            co_return;
        }) << u"POST"_s << u"/v1/app-logs/game_dl_history"_s
                                          << none << R"({"app_user_id":201,"game_id":7})"_ba;
        QTest::newRow("error log")
            << Call([](Repositories&) -> QCoro::Task<void> {
                   Json body = Json::object();
                   body["level"] = "error";
                   body["message"] = "TovalinException(boom)";
                   // The logging service is built on a fresh client, and its path ends in the
                   // segment taken from the loaded configuration (see
                   // deliveredConfigurationHasTheLogSegment).
                   co_await LoggingService::create(ApiClientCreator::create())
                       ->log(std::move(body));
               })
            << u"POST"_s << u"/v1/Jr2WnPbE9kTuM6qA"_s << none
            << R"json({"level":"error","message":"TovalinException(boom)"})json"_ba;
    }

    // Every operation against the service's own answers: one request, as recorded, and no
    // failure anywhere (the started-only ones included).
    void endpoints() {
        QFETCH(Call, call);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QByteArray, body);

        // For started-only rows the task finishes before any request arrives, so the next line
        // polls until the server has recorded exactly one request.
        TestSupport::runTask(call(*repositories_));
        QTRY_COMPARE(server().requests().size(), 1);
        const RecordedRequest sent = server().requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        QCOMPARE(sent.rawQuery, query);
        QCOMPARE(sent.body, body);
        // The expected header is "Bearer " followed by the token stored in init, for every row.
        QCOMPARE(sent.header("Authorization"),
                 QByteArray("Bearer " + facilityLogin_->token.toUtf8()));
        // A started-only request ends a moment after the server has seen it.
        QTest::qWait(100);
        // Taken after the wait, so a started-only request that fails after its call has returned
        // still fails the row.
        QCOMPARE(failures_.size(), 0);
    }

    // The service's own data read back as records.
    void recordsFromTheService() {
        const SeedData& seed = server().seed();
        Repositories& r = *repositories_;

        // Logs in with the demo account the server offers. The returned token is not used by later
        // calls until setAuth stores it.
        const AuthPtr login =
            TestSupport::runTask(r.user.login(server().demoEmail(), server().demoPassword()));
        QVERIFY(login && !login->token.isEmpty());
        TestSupport::runTask(AppContext::setAuth(login));

        const UserPtr me = TestSupport::runTask(r.user.me());
        QCOMPARE(me->id, qint64(seed.facilityUser.id));
        QCOMPARE(me->email, seed.facilityUser.email);
        QVERIFY(me->workplace);
        QCOMPARE(me->workplace->id, seed.facility.id);
        // The service formats come back in the order {4,8}, not in the order updateProfile sent
        // them in endpoints.
        QCOMPARE(me->workplace->serviceFormats, QList<qint64>({4, 8}));

        // Each list must match the seed's ids in the seed's order.
        QCOMPARE(idsOf(TestSupport::runTask(r.user.facilityUsers())), seedIds(seed.players));
        QCOMPARE(idsOf(TestSupport::runTask(r.bodyPart.list())), seedIds(seed.bodyParts));
        QCOMPARE(idsOf(TestSupport::runTask(r.move.list())), seedIds(seed.moves));
        QCOMPARE(idsOf(TestSupport::runTask(r.sensor.list())), seedIds(seed.sensors));
        QCOMPARE(idsOf(TestSupport::runTask(r.information.list())), seedIds(seed.notices));

        // Searches with only the favourites switch on. The list being non-empty ensures the loop
        // below checks at least one game.
        const QList<Game> favourites = TestSupport::runTask(r.game.search({}, {}, true, {}));
        QVERIFY(!favourites.isEmpty());
        for (const Game& game : favourites) {
            QVERIFY(game.isFavorite);
            QVERIFY(seed.facilityUser.favoriteGameIds.contains(int(game.id)));
        }

        // The player's token is returned, not stored: the caller holds it in memory.
        const AuthPtr player = TestSupport::runTask(r.user.switchUser(201));
        // The player's token must differ from the facility token, so the check on the next call
        // shows which token was used.
        QVERIFY(player && player->token != login->token);
        // Once the temporary auth is set, me answers for player 201, and AppContext::auth()
        // returns the player's auth rather than the stored login.
        AppContext::setTemporaryAuth(player);
        QCOMPARE(TestSupport::runTask(r.user.me())->id, qint64(201));
        QCOMPARE(TestSupport::runTask(AppContext::auth()), player);
    }

    // A 404 means no release without any failure, other error statuses throw their typed
    // exceptions, and bodies of the wrong shape throw TypeFailure. A 404 counts as "none" only
    // when its body has the error shape; {"error":"nope"} fails instead.
    void latest_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type"); // empty: no failure
        QTest::addColumn<QString>("version"); // null: none

        const QByteArray release =
            R"({"id":4,"url":"http://127.0.0.1:1/releases/4/TovalinBase-3.2.0.zip","version":"3.2.0"})";
        QTest::newRow("release") << 200 << release << QByteArray() << u"3.2.0"_s;
        QTest::newRow("404 is none")
            << 404 << ScriptedAnswer::error(404, "NOT_FOUND", "E404", "none").body << QByteArray()
            << QString();
        QTest::newRow("500 propagates")
            << 500 << ScriptedAnswer::error(500, "INTERNAL_SERVER_ERROR").body
            << QByteArray(typeid(TovalinException).name()) << QString();
        QTest::newRow("503 propagates")
            << 503 << ScriptedAnswer::error(503, "UNDER_MAINTENANCE").body
            << QByteArray(typeid(MaintenanceException).name()) << QString();
        QTest::newRow("401 propagates")
            << 401 << ScriptedAnswer::error(401, "UNAUTHENTICATED").body
            << QByteArray(typeid(UnauthorizedException).name()) << QString();
        QTest::newRow("release without url") << 200 << R"({"id":4,"version":"3.2.0"})"_ba
                                             << QByteArray(typeid(TypeFailure).name()) << QString();
        QTest::newRow("404 with a body of the wrong shape")
            << 404 << R"({"error":"nope"})"_ba << QByteArray(typeid(TypeFailure).name())
            << QString();
    }

    // Scripts the next answer for the latest-release endpoint and calls it with version 3.1.2.
    // result stays empty whenever the call throws.
    void latest() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, version);
        ScriptedAnswer answer;
        answer.status = status;
        answer.body = body;
        server().setScriptedAnswer(u"GET"_s, u"/v1/platform-infos/latest"_s, answer);

        std::optional<PlatformInfo> result;
        const QByteArray thrown = failureType([&] {
            result = TestSupport::runTask(repositories_->platformInfo.latest(Version(3, 1, 2)));
        });
        QCOMPARE(thrown, type);
        // A result exists exactly when the row names a version; for "404 is none" nothing is
        // thrown and nothing is returned.
        QCOMPARE(result.has_value(), !version.isNull());
        if (result) {
            QCOMPARE(result->version.toString(), version);
            QCOMPARE(result->id, qint64(4));
            // Only the URL path is compared, because the host and port in the scripted body are
            // fixed text.
            QCOMPARE(result->url.path(), u"/releases/4/TovalinBase-3.2.0.zip"_s);
        }
    }

    // Builds five rows for each list endpoint from one valid element per kind. The rows cover an
    // empty array, two elements, one with a text id, one element that is not an object, and an
    // object in place of the array.
    void listReads_data() {
        QTest::addColumn<ListCall>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<qint64>>("ids"); // when it succeeds
        QTest::addColumn<bool>("fails");

        struct Kind {
            const char* name;
            QString path;
            Json element;
            ListCall call;
        };
        const QList<Kind> kinds{
            {"facility users", u"/v1/users/me/facility-users"_s,
             Json{{"id", 0}, {"email", "p@example.test"}},
             [](Repositories& r) -> QCoro::Task<QList<qint64>> {
                 co_return idsOf(co_await r.user.facilityUsers());
             }},
            {"body parts", u"/v1/body-parts"_s, Json{{"id", 0}, {"name", "Arm"}, {"name_ja", "腕"}},
             [](Repositories& r) -> QCoro::Task<QList<qint64>> {
                 co_return idsOf(co_await r.bodyPart.list());
             }},
            {"moves", u"/v1/moves"_s, Json{{"id", 0}, {"name", "Reach"}, {"name_ja", "リーチ"}},
             [](Repositories& r) -> QCoro::Task<QList<qint64>> {
                 co_return idsOf(co_await r.move.list());
             }},
            {"sensors", u"/v1/sensors"_s, Json{{"id", 0}, {"name", "Camera"}},
             [](Repositories& r) -> QCoro::Task<QList<qint64>> {
                 co_return idsOf(co_await r.sensor.list());
             }},
            {"notices", u"/v1/informations"_s,
             Json{
                 {"id", 0}, {"title", "T"}, {"text", "x"}, {"is_important", 0}, {"is_read", false}},
             [](Repositories& r) -> QCoro::Task<QList<qint64>> {
                 co_return idsOf(co_await r.information.list());
             }},
            {"games", u"/v1/games/search"_s,
             Json{{"id", 0},
                  {"name", "G"},
                  {"text", ""},
                  {"latest_binary",
                   {{"game_id", 0}, {"version", "1.0.0"}, {"binary_url", "http://h/p.zip"}}},
                  {"staff_role", Json::object()}},
             [](Repositories& r) -> QCoro::Task<QList<qint64>> {
                 const QList<qint64> none;
                 co_return idsOf(co_await r.game.search(none, none, std::nullopt, none));
             }},
        };
        for (const Kind& kind : kinds) {
            // Copies the kind's template element and replaces its id, which may be a number or,
            // for the failing row, text.
            auto element = [&](const Json& id) {
                Json copy = kind.element;
                copy["id"] = id;
                return copy;
            };
            auto row = [&](const char* what, const Json& body, QList<qint64> ids, bool fails) {
                QTest::addRow("%s, %s", kind.name, what)
                    << kind.call << kind.path << QByteArray::fromStdString(body.dump()) << ids
                    << fails;
            };
            row("empty", Json::array(), {}, false);
            // Ids 5 then 2 must come back as {5, 2}: the records keep the array order and are not
            // sorted.
            row("in array order", Json::array({element(5), element(2)}), {5, 2}, false);
            // A single bad element fails the whole list: TypeFailure is thrown and no partial
            // result reaches read, which stays {}.
            row("one bad element", Json::array({element(5), element("2")}), {}, true);
            row("element not an object", Json::array({element(5), 2}), {}, true);
            row("object instead of array", element(5), {}, true);
        }
    }

    // Only the body is scripted here. A failing row leaves read at its initial empty value, so the
    // comparison against {} holds.
    void listReads() {
        QFETCH(ListCall, call);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QList<qint64>, ids);
        QFETCH(bool, fails);
        ScriptedAnswer answer;
        answer.body = body;
        server().setScriptedAnswer(u"GET"_s, path, answer);

        QList<qint64> read;
        const QByteArray thrown =
            failureType([&] { read = TestSupport::runTask(call(*repositories_)); });
        QCOMPARE(thrown, fails ? QByteArray(typeid(TypeFailure).name()) : QByteArray());
        QCOMPARE(read, ids);
    }

    // Malformed answers to operations that return one record: each row must end in TypeFailure,
    // not a crash or an empty record.
    void singleRecordReads_data() {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");

        const Call login = [](Repositories& r) -> QCoro::Task<void> {
            co_await r.user.login(u"a@b.test"_s, u"pw"_s);
        };
        const Call me = [](Repositories& r) -> QCoro::Task<void> { co_await r.user.me(); };
        const Call switchUser = [](Repositories& r) -> QCoro::Task<void> {
            co_await r.user.switchUser(201);
        };
        QTest::newRow("login without token")
            << login << u"POST"_s << u"/v1/login"_s << R"({"access":"x"})"_ba;
        QTest::newRow("login token not text")
            << login << u"POST"_s << u"/v1/login"_s << R"({"token":12})"_ba;
        QTest::newRow("login answer is a list")
            << login << u"POST"_s << u"/v1/login"_s << R"([{"token":"x"}])"_ba;
        QTest::newRow("me without email")
            << me << u"GET"_s << u"/v1/users/me"_s << R"({"id":1})"_ba;
        // An id of 1.5 is a JSON number but not a whole one, so it must be refused rather than
        // truncated to 1.
        QTest::newRow("me with a fractional id")
            << me << u"GET"_s << u"/v1/users/me"_s << R"({"id":1.5,"email":"a@b"})"_ba;
        // An empty body on switch is a failure, not an empty auth.
        QTest::newRow("switch answer empty")
            << switchUser << u"POST"_s << u"/v1/users/201/switch"_s << QByteArray();
    }

    void singleRecordReads() {
        QFETCH(Call, call);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        ScriptedAnswer answer;
        answer.body = body;
        server().setScriptedAnswer(method, path, answer);
        QCOMPARE(failureType([&] { TestSupport::runTask(call(*repositories_)); }),
                 QByteArray(typeid(TypeFailure).name()));
    }

    // Status failures pass through the repositories unchanged.
    void statusFailuresPassThrough() {
        // A 400 carrying PROFILE_NOT_REGISTERED reaches the caller as
        // ProfileNotRegisteredException.
        server().setScriptedAnswer(u"PUT"_s, u"/v1/users/me"_s,
                                   ScriptedAnswer::error(400, "PROFILE_NOT_REGISTERED"));
        QCOMPARE(
            failureType([&] { TestSupport::runTask(repositories_->user.updateProfile(u"A B"_s)); }),
            QByteArray(typeid(ProfileNotRegisteredException).name()));
        // A 404 on a list read throws NotFoundException; unlike latest, it is not read as "none".
        server().setScriptedAnswer(u"GET"_s, u"/v1/body-parts"_s, ScriptedAnswer::error(404, "X"));
        QCOMPARE(failureType([&] { TestSupport::runTask(repositories_->bodyPart.list()); }),
                 QByteArray(typeid(NotFoundException).name()));
    }

    // Each row pairs a started-only call with an error status and the exception type the failure
    // handler must receive.
    void startedOnlyFailuresReachTheHandler_data() {
        QTest::addColumn<DetachedCall>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");

        const DetachedCall favorite = [](Repositories& r) { r.game.favorite(3, true); };
        const DetachedCall history = [](Repositories& r) { r.appLog.saveGameDlHistory(100, 3); };
        QTest::newRow("favourite, 500")
            << favorite << u"PUT"_s << u"/v1/users/me/games/3/favorite"_s << 500
            << QByteArray(typeid(TovalinException).name());
        QTest::newRow("favourite, 401")
            << favorite << u"PUT"_s << u"/v1/users/me/games/3/favorite"_s << 401
            << QByteArray(typeid(UnauthorizedException).name());
        QTest::newRow("download history, 503")
            << history << u"POST"_s << u"/v1/app-logs/game_dl_history"_s << 503
            << QByteArray(typeid(MaintenanceException).name());
        QTest::newRow("download history, 404")
            << history << u"POST"_s << u"/v1/app-logs/game_dl_history"_s << 404
            << QByteArray(typeid(NotFoundException).name());
    }

    void startedOnlyFailuresReachTheHandler() {
        QFETCH(DetachedCall, call);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        // The 200 ms delay makes sure the call returns before the answer exists, so the check
        // right after the call can see zero failures.
        ScriptedAnswer answer = ScriptedAnswer::error(status, "REFUSED");
        answer.delay = 200ms;
        server().setScriptedAnswer(method, path, answer);

        call(*repositories_);
        // The call has returned before the answer came.
        QCOMPARE(failures_.size(), 0);
        // Polls until the handler has received the failure, which must happen exactly once.
        QTRY_COMPARE(failures_.size(), 1);
        QCOMPARE(typeOf(failures_.first()), type);
        // Exactly one request was sent, so the failure did not cause a retry.
        QCOMPARE(server().requests(method, path).size(), 1);
    }

    // Without a failure handler a started-only failure still does not vanish: the console
    // logger gets it.
    void startedOnlyFailureWithoutHandlerIsLogged() {
        // Removes the handler that init installed, so the failure has to go to the logger.
        Async::setFailureHandler({});
        QStringList logged;
        // Lets every level through, so the error cannot be filtered out before the output sees it.
        log().setFilter([](Logger::Level) { return true; });
        log().setOutput([&logged](Logger::Level, const QString& text) { logged << text; });
        server().setScriptedAnswer(u"PUT"_s, u"/v1/users/me/games/3/favorite"_s,
                                   ScriptedAnswer::error(500, "BOOM"));
        repositories_->game.favorite(3, false);
        // Polls until the captured log text contains the error code the server answered with.
        QTRY_VERIFY(logged.join(u'\n').contains(u"BOOM"_s));
    }

    // Each row checks that creating the logging service fails, and which exception and message it
    // gives, when the configuration is not loaded, lacks the segment, or has only blanks.
    void loggingServiceNeedsItsPathSegment_data() {
        QTest::addColumn<QString>("configuration"); // null: not loaded
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("what");

        QTest::newRow("not loaded") << QString() << QByteArray(typeid(NotInitializedError).name())
                                    << u"NotInitializedError: .env has not been loaded"_s;
        QTest::newRow("missing") << u"API_BASE_URL=http://127.0.0.1:1\nAPP_ENVIRONMENT=local"_s
                                 << QByteArray(typeid(ApiConfigurationError).name())
                                 << u"APP_LOG_PATH_SEGMENT required."_s;
        QTest::newRow("blank") << u"API_BASE_URL=http://127.0.0.1:1\nAPP_LOG_PATH_SEGMENT=  "_s
                               << QByteArray(typeid(ApiConfigurationError).name())
                               << u"APP_LOG_PATH_SEGMENT required."_s;
    }

    void loggingServiceNeedsItsPathSegment() {
        QFETCH(QString, configuration);
        QFETCH(QByteArray, type);
        QFETCH(QString, what);
        // The client is created before the configuration is cleared. Only LoggingService::create
        // then meets the missing segment.
        const auto client = ApiClientCreator::create();
        dotenv().clear();
        // A null configuration leaves .env unloaded, which the first row expects to give
        // NotInitializedError.
        if (!configuration.isNull())
            ApiTestEnvironment::configure(configuration);
        QString message;
        try {
            LoggingService::create(client);
            // Reached only if create did not throw.
            QFAIL("created without a path segment");
        } catch (const std::exception& e) {
            QCOMPARE(QByteArray(typeid(e).name()), type);
            // The message is compared exactly, including its prefix.
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(message, what);
    }

    // The delivered configuration carries the segment the service listens on.
    void deliveredConfigurationHasTheLogSegment() {
        dotenv().clear();
        // Loads the .env shipped with the build assets, not the one written for the test.
        dotenv().load(TestSupport::useBuildAssets() + u"/.env"_s);
        QCOMPARE(dotenv().get(u"APP_LOG_PATH_SEGMENT"_s).value_or(QString()),
                 u"Jr2WnPbE9kTuM6qA"_s);
        // The service path is "/v1/" followed by the configured segment.
        QCOMPARE(LoggingService::create(ApiClientCreator::create())->path(),
                 u"/v1/Jr2WnPbE9kTuM6qA"_s);
    }
};

// A GUI-less main: only a core application and its event loop, which the network replies and
// timers need.
QTEST_GUILESS_MAIN(RepositoriesTest)
#include "repositories_test.moc"
