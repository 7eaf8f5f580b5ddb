// The API client over real HTTP against the demo service: headers, URL and query building, the
// mapping of error answers to exceptions, the debug log entry, transport failures and time-outs,
// redirects and the client's configuration.

#include "api_test_environment.h"

#include "data/api/api_client.h"
#include "data/api/api_client_creator.h"
#include "data/api/api_interceptors.h"
#include "data/api/redirect_policy.h"
#include "data/app_context.h"
#include "data/app_storage.h"
#include "data/logger/logger.h"
#include "data/repository/user_repository_impl.h"
#include "domain/exception/tovalin_exception.h"
#include "domain/exception/transport_exception.h"
#include "domain/exception/type_failure.h"
#include "l10n/s.h"
#include "support/dot_env.h"
#include "support/task_runner.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What a failed call threw: its exact type and, for the exception family, its three texts.
struct Failure {
    // Holds typeid(e).name() of the thrown object's dynamic type. Tests compare it with
    // typeid(X).name() of the expected class, so a subclass thrown where its base is expected
    // fails the comparison instead of matching.
    QByteArray type;
    // These three stay nullopt when the exception is not in the TovalinException family and when
    // the call throws nothing. A row can therefore expect "none" for each text separately.
    std::optional<QString> errorCode;
    std::optional<QString> displayMessage;
    std::optional<QString> message;
    // The what() text is decoded as UTF-8. It stays empty when the call completes.
    QString what;
};

// The TovalinException handler comes first so that family keeps its error code, display message
// and message. Any other std::exception yields only its type and what(). A throw of any other kind
// is not caught here and leaves the test function.
Failure failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const TovalinException& e) {
        return {typeid(e).name(), e.errorCode(), e.displayMessage(), e.message(),
                QString::fromUtf8(e.what())};
    } catch (const std::exception& e) {
        return {typeid(e).name(), {}, {}, {}, QString::fromUtf8(e.what())};
    }
    // A call that completes returns a Failure whose type is empty. A row expecting an empty type,
    // such as "as deep as allowed", passes only when nothing was thrown.
    return {};
}

// Maps a null QString to nullopt, so a data column filled with QString() means "no text". A
// non-null empty string like u""_s stays a present, empty text.
std::optional<QString> optionalText(const QString& text) {
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// The body is left as nullopt, so a request built here never carries one. The query is passed
// through as given.
ApiRequest get(const QString& path, std::optional<Json> query = std::nullopt) {
    return {"GET", path, std::move(query), std::nullopt, {}};
}

// Joins the names in list order, separated by spaces. Comparing the joined text checks both which
// headers are present and their order.
QByteArray headerNames(const HeaderList& headers) {
    QByteArrayList names;
    for (const auto& header : headers)
        names << header.first;
    return names.join(' ');
}

// The client's limits for one test; 0 keeps the delivered one.
struct AnswerLimits {
    // The three fields go to setMaxAnswerBytesForTesting, setExchangeTimeoutForTesting and
    // setRequestTimeoutForTesting. That last setter is the silence limit.
    qint64 maxBytes = 0;
    int exchangeMs = 0;
    int silenceMs = 0;
};

// These are compared character for character with what the client produces after
// S::load(QLocale("ja")). They must match the loaded translation exactly.
const QString kJapaneseLoginFailed = u"メールアドレスかパスワードに誤りがあります。"_s;
const QString kJapaneseUnknown = u"エラーが発生しました。しばらく経ってから再度お試しください。"_s;

} // namespace

using ConfigurationCall = std::function<void()>;
// These declarations let QTest data columns carry a callable, a ScriptedAnswer and AnswerLimits.
// QFETCH cannot read those types without them.
Q_DECLARE_METATYPE(ConfigurationCall)
Q_DECLARE_METATYPE(ScriptedAnswer)
Q_DECLARE_METATYPE(AnswerLimits)

class ApiClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    // Receives every text the logger outputs once captureLog has run. It is cleared in init, so
    // each row starts with no entries.
    QStringList logged_;

    // Valid only between init and cleanup, because cleanup destroys the environment that owns the
    // server.
    DevServer& server() { return env_->server(); }

    // Creates a fresh client for every request, so each one reads the configuration current at
    // that moment. failureOf relies on a failed request surfacing as an exception out of this
    // call.
    ApiResponse send(ApiRequest request) {
        return TestSupport::runTask(ApiClientCreator::create()->send(std::move(request)));
    }

    // The filter accepts every level, so debug entries are recorded too. The output appends each
    // text to logged_ instead of printing it.
    void captureLog() {
        log().setFilter([](Logger::Level) { return true; });
        log().setOutput([this](Logger::Level, const QString& text) { logged_ << text; });
    }

private slots:
    // QTest calls this before each test function and each data row. Scripted answers, stored
    // logins and recorded requests therefore never carry over from one row to the next.
    void init() {
        logged_.clear();
        env_ = std::make_unique<ApiTestEnvironment>();
    }

    // Destroys the environment and its server after each row.
    void cleanup() { env_.reset(); }

    // --- headers ---------------------------------------------------------------------------

    void requestHeaders_data() {
        QTest::addColumn<QString>("language"); // stored language name, empty for none
        // Written through AppContext::setAuth as the stored login.
        QTest::addColumn<QString>("storedToken");
        // Set through AppContext::setTemporaryAuth, which is not awaited and is not written to
        // storage.
        QTest::addColumn<QString>("temporaryToken");
        QTest::addColumn<QByteArray>("languageCode");
        QTest::addColumn<QByteArray>("authorization"); // empty: no header at all

        // An absent or unknown language name falls back to "en". When a temporary login exists,
        // its token is the one sent, even alongside a stored login.
        QTest::newRow("nothing stored") << QString() << QString() << QString() << "en"_ba
                                        << ""_ba;
        QTest::newRow("japanese") << u"JAPANESE"_s << QString() << QString() << "ja"_ba
                                  << ""_ba;
        QTest::newRow("english") << u"ENGLISH"_s << QString() << QString() << "en"_ba
                                 << ""_ba;
        QTest::newRow("unknown language name") << u"KLINGON"_s << QString() << QString() << "en"_ba
                                               << ""_ba;
        QTest::newRow("stored login")
            << u"JAPANESE"_s << u"facility-token"_s << QString() << "ja"_ba
            << "Bearer facility-token"_ba;
        QTest::newRow("temporary login wins")
            << QString() << u"facility-token"_s << u"player-token"_s << "en"_ba
            << "Bearer player-token"_ba;
        QTest::newRow("temporary login alone")
            << QString() << QString() << u"player-token"_s << "en"_ba
            << "Bearer player-token"_ba;
    }

    // Checks twice: the header list the interceptor builds for the current login, and the headers
    // the service actually recorded.
    void requestHeaders() {
        QFETCH(QString, language);
        QFETCH(QString, storedToken);
        QFETCH(QString, temporaryToken);
        QFETCH(QByteArray, languageCode);
        QFETCH(QByteArray, authorization);

        // Each setup step runs only when its column is non-empty, so the "nothing stored" row sees
        // the defaults.
        if (!language.isEmpty())
            TestSupport::runTask(AppStorage::write(u"key.language"_s, language));
        if (!storedToken.isEmpty())
            TestSupport::runTask(AppContext::setAuth(ApiTestEnvironment::login(storedToken)));
        if (!temporaryToken.isEmpty())
            AppContext::setTemporaryAuth(ApiTestEnvironment::login(temporaryToken));

        // Only the names and their order are compared here. The header values are checked on the
        // wire below.
        const HeaderList headers = TestSupport::runTask(
            ApiInterceptors::requestHeaders(TestSupport::runTask(AppContext::auth())));
        QCOMPARE(headerNames(headers),
                 authorization.isEmpty()
                     ? "Content-Type Accept X-DASHBOARD-LANGUAGE User-Agent"_ba
                     : "Content-Type Accept X-DASHBOARD-LANGUAGE User-Agent Authorization"_ba);

        // What actually goes over the wire, a GET without and a PUT with a body.
        server().setScriptedAnswer(u"GET"_s, u"/v1/users/me"_s, ScriptedAnswer::json(200, {}));
        // Both methods are scripted on the same path. One GET without a body and one PUT with a
        // body reach it.
        server().setScriptedAnswer(u"PUT"_s, u"/v1/users/me"_s, ScriptedAnswer::json(200, {}));
        send(get(u"/v1/users/me"_s));
        send({"PUT", u"/v1/users/me"_s, std::nullopt, Json{{"full_name", "A B"}}, {}});
        // The recorded requests come back in the order they were sent, so sent[0] is the GET and
        // sent[1] the PUT.
        const QList<RecordedRequest> sent = server().requests();
        QCOMPARE(sent.size(), 2);
        for (const RecordedRequest& request : sent) {
            QCOMPARE(request.header("Accept"), "json"_ba);
            QCOMPARE(request.header("X-DASHBOARD-LANGUAGE"), languageCode);
            QCOMPARE(request.header("User-Agent"), "Tovalin/Windows"_ba);
            QCOMPARE(request.hasHeader("Authorization"), !authorization.isEmpty());
            QCOMPARE(request.header("Authorization"), authorization);
        }
        // The Content-Type differs by request. The GET without a body sends plain
        // application/json, while the PUT with a body adds a charset parameter.
        QCOMPARE(sent[0].header("Content-Type"), "application/json"_ba);
        QCOMPARE(sent[1].header("Content-Type"), "application/json; charset=utf-8"_ba);
        // The body is serialized compactly, with no spaces after ':' or ','.
        QCOMPARE(sent[1].body, R"({"full_name":"A B"})"_ba);
    }

    // A language change applies to the very next request.
    void languageIsReadForEveryRequest() {
        server().setScriptedAnswer(u"GET"_s, u"/v1/sensors"_s, ScriptedAnswer::json(200, {}));
        // Awaited before the send, so the stored language is in place before the request reads it.
        TestSupport::runTask(AppContext::setLanguage(Language::JAPANESE));
        send(get(u"/v1/sensors"_s));
        TestSupport::runTask(AppContext::setLanguage(Language::ENGLISH));
        send(get(u"/v1/sensors"_s));
        const auto sent = server().requests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].header("X-DASHBOARD-LANGUAGE"), "ja"_ba);
        QCOMPARE(sent[1].header("X-DASHBOARD-LANGUAGE"), "en"_ba);
    }

    // --- URL and query ---------------------------------------------------------------------

    void urlJoining_data() {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("path");

        // Joining trims and adds slashes so exactly one '/' separates base and endpoint. For
        // example, "/api//" + "//v1/login" gives "/api/v1/login", and an empty base or "/" leaves
        // the endpoint alone.
        QTest::newRow("empty base path") << QString() << u"/v1/login"_s << u"/v1/login"_s;
        QTest::newRow("root base path") << u"/"_s << u"/v1/login"_s << u"/v1/login"_s;
        QTest::newRow("base path") << u"/api"_s << u"/v1/login"_s << u"/api/v1/login"_s;
        QTest::newRow("base path with slash") << u"/api/"_s << u"/v1/login"_s << u"/api/v1/login"_s;
        QTest::newRow("base path with slashes")
            << u"/api//"_s << u"//v1/login"_s << u"/api/v1/login"_s;
        QTest::newRow("endpoint without slash") << u"/api"_s << u"v1/login"_s << u"/api/v1/login"_s;
        QTest::newRow("nested base path")
            << u"/a/b/"_s << u"/v1/users/12/switch"_s << u"/a/b/v1/users/12/switch"_s;
    }

    void urlJoining() {
        QFETCH(QString, basePath);
        QFETCH(QString, endpoint);
        QFETCH(QString, path);
        // The new base URL is configured before send creates its client. The answer is scripted
        // only at the expected joined path, and the path check at the end proves the join.
        ApiTestEnvironment::configure(
            ApiTestEnvironment::configuration(env_->baseUrl() + basePath));
        server().setScriptedAnswer(u"POST"_s, path, ScriptedAnswer::json(200, {{"token", "t"}}));

        // A POST with an empty JSON object as its body, and no query.
        const ApiResponse response = send({"POST", endpoint, std::nullopt, Json::object(), {}});
        QCOMPARE(response.status, 200);
        const auto sent = server().requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].path, path);
        QCOMPARE(sent[0].rawQuery, QString());
    }

    void queryEncoding_data() {
        QTest::addColumn<QString>("query"); // JSON object
        QTest::addColumn<QString>("rawQuery");

        // Rules traced by the rows below. An array becomes one pair per element. A null or
        // empty-text element is dropped, but 0 is kept, so {"k":[null,"","x",0]} gives "k=x&k=0".
        // Booleans are sent as true/false. Object order is kept. A space becomes %20, not '+'.
        QTest::newRow("brackets encoded, one pair per element")
            << uR"({"sensor_ids[]": [1, 2]})"_s << u"sensor_ids%5B%5D=1&sensor_ids%5B%5D=2"_s;
        QTest::newRow("empty lists send nothing, false is sent")
            << uR"({"sensor_ids[]": [], "move_ids[]": [], "only_favorite": false})"_s
            << u"only_favorite=false"_s;
        QTest::newRow("true") << uR"({"only_favorite": true})"_s << u"only_favorite=true"_s;
        QTest::newRow("null left out") << uR"({"a": null, "b": 7})"_s << u"b=7"_s;
        QTest::newRow("null and empty elements left out")
            << uR"({"k": [null, "", "x", 0]})"_s << u"k=x&k=0"_s;
        QTest::newRow("empty scalar text is a pair") << uR"({"k": ""})"_s << u"k="_s;
        QTest::newRow("map order kept") << uR"({"z": 1, "a": 2, "m": "3"})"_s << u"z=1&a=2&m=3"_s;
        QTest::newRow("reserved characters encoded")
            << uR"({"q": "a b&c=d/é+"})"_s << u"q=a%20b%26c%3Dd%2F%C3%A9%2B"_s;
        QTest::newRow("version text") << uR"({"version": "3.1.2"})"_s << u"version=3.1.2"_s;
        // When every key is dropped, the raw query is empty.
        QTest::newRow("nothing left") << uR"({"a": null, "b": []})"_s << QString();
    }

    void queryEncoding() {
        QFETCH(QString, query);
        QFETCH(QString, rawQuery);
        server().setScriptedAnswer(u"GET"_s, u"/v1/games/search"_s, ScriptedAnswer::json(200, {}));

        // The text column is parsed into Json and used as the request's query.
        send(get(u"/v1/games/search"_s, Json::parse(query.toStdString())));
        const auto sent = server().requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].rawQuery, rawQuery);
    }

    // --- error mapping ---------------------------------------------------------------------

    void errorMapping_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("errorCode"); // null: none
        // The expected display message. A null string means nullopt.
        QTest::addColumn<QString>("displayMessage");
        QTest::addColumn<QString>("message");

        const QByteArray json = "application/json";
        // ScriptedAnswer::error is used only to produce body bytes; the status 0 passed here is
        // discarded and the row's status applies. Code and display are Json, so nullptr puts a
        // JSON null in the body, which the client reads as no text.
        auto body = [](const char* message, const Json& code, const Json& display) {
            return ScriptedAnswer::error(0, message, code, display).body;
        };
        // A body holding all three texts. Reusing it across statuses shows which statuses read the
        // body and which ignore it.
        const QByteArray full = body("SOMETHING", "E42", "Shown text");
        const QByteArray html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
        const QString none;

        // For a refused login, the message is the client's own translation for the loaded locale,
        // not the server's text. The display message is dropped, while the error code still comes
        // from the body.
        QTest::newRow("400 login failed, japanese")
            << u"ja"_s << 400 << json << body("LOGIN_FAILED", "E100", "server text")
            << QByteArray(typeid(ValidationException).name()) << u"E100"_s << none
            << kJapaneseLoginFailed;
        QTest::newRow("400 login failed, english")
            << u"en"_s << 400 << json << body("LOGIN_FAILED", nullptr, nullptr)
            << QByteArray(typeid(ValidationException).name()) << none << none
            << u"Wrong email or password."_s;
        QTest::newRow("400 profile not registered")
            << u"ja"_s << 400 << json << body("PROFILE_NOT_REGISTERED", "E101", "register first")
            << QByteArray(typeid(ProfileNotRegisteredException).name()) << u"E101"_s << none
            << u"PROFILE_NOT_REGISTERED"_s;
        // A 400 with an unrecognized message falls back to the generic exception carrying all
        // three texts from the body.
        QTest::newRow("400 other")
            << u"ja"_s << 400 << json << full << QByteArray(typeid(TovalinException).name())
            << u"E42"_s << u"Shown text"_s << u"SOMETHING"_s;
        QTest::newRow("401") << u"ja"_s << 401 << json << body("UNAUTHENTICATED", "E401", "again")
                             << QByteArray(typeid(UnauthorizedException).name()) << u"E401"_s
                             << none << u"UNAUTHENTICATED"_s;
        QTest::newRow("403 policy")
            << u"ja"_s << 403 << json << body("POLICY_IS_NOT_APPROVED", "E403", "approve")
            << QByteArray(typeid(PolicyNotApprovedException).name()) << u"E403"_s << u"approve"_s
            << u"POLICY_IS_NOT_APPROVED"_s;
        QTest::newRow("403 other")
            << u"ja"_s << 403 << json << full << QByteArray(typeid(TovalinException).name())
            << u"E42"_s << u"Shown text"_s << u"SOMETHING"_s;
        QTest::newRow("404") << u"ja"_s << 404 << json << full
                             << QByteArray(typeid(NotFoundException).name()) << u"E42"_s
                             << u"Shown text"_s << u"SOMETHING"_s;
        QTest::newRow("500") << u"ja"_s << 500 << json << full
                             << QByteArray(typeid(TovalinException).name()) << u"E42"_s
                             << u"Shown text"_s << u"SOMETHING"_s;
        // Missing error_code and display fields give nullopt, while the message is still taken
        // from the body.
        QTest::newRow("500 without optional texts")
            << u"ja"_s << 500 << json << R"({"message":"BOOM"})"_ba
            << QByteArray(typeid(TovalinException).name()) << none << none << u"BOOM"_s;
        QTest::newRow("503") << u"ja"_s << 503 << json << body("UNDER_MAINTENANCE", "E503", "later")
                             << QByteArray(typeid(MaintenanceException).name()) << u"E503"_s
                             << u"later"_s << u"UNDER_MAINTENANCE"_s;
        // For 502 and 504 the body is never read. The display message is the translated generic
        // error text, and there is no code or message.
        QTest::newRow("502 html") << u"ja"_s << 502 << "text/html"_ba << html
                                  << QByteArray(typeid(TovalinException).name()) << none
                                  << kJapaneseUnknown << none;
        QTest::newRow("504 html") << u"ja"_s << 504 << "text/html"_ba << html
                                  << QByteArray(typeid(TovalinException).name()) << none
                                  << kJapaneseUnknown << none;
        // Even a well-formed JSON error body is ignored for 502. The English text appears because
        // this row loads "en".
        QTest::newRow("502 with an error body is not read")
            << u"en"_s << 502 << json << full << QByteArray(typeid(TovalinException).name()) << none
            << u"An error has occurred. Please try again later"_s << none;
        // Statuses with no mapping of their own (402, 405, 501) take the same unread-body path as
        // 502, unlike 500, whose body is read.
        QTest::newRow("402") << u"ja"_s << 402 << json << full
                             << QByteArray(typeid(TovalinException).name()) << none
                             << kJapaneseUnknown << none;
        QTest::newRow("405") << u"ja"_s << 405 << json << full
                             << QByteArray(typeid(TovalinException).name()) << none
                             << kJapaneseUnknown << none;
        QTest::newRow("501") << u"ja"_s << 501 << json << full
                             << QByteArray(typeid(TovalinException).name()) << none
                             << kJapaneseUnknown << none;

        // For a status whose body is read, a body that is not an object, has no message, or has a
        // non-text message fails as TypeFailure instead of that status's exception, and carries no
        // texts.
        const QByteArray typeFailure = typeid(TypeFailure).name();
        QTest::newRow("400 body not an object")
            << u"ja"_s << 400 << json << R"(["LOGIN_FAILED"])"_ba << typeFailure << none << none
            << none;
        QTest::newRow("404 body without message")
            << u"ja"_s << 404 << json << R"({"error_code":"E1"})"_ba << typeFailure << none << none
            << none;
        QTest::newRow("500 message not text") << u"ja"_s << 500 << json << R"({"message":5})"_ba
                                              << typeFailure << none << none << none;
        // The status alone decides maintenance and a refused login; the body only adds texts.
        const QByteArray maintenance = typeid(MaintenanceException).name();
        const QByteArray unauthorized = typeid(UnauthorizedException).name();
        QTest::newRow("503 plain text body")
            << u"ja"_s << 503 << "text/plain"_ba
            << "down for maintenance"_ba << maintenance << none << none << none;
        QTest::newRow("503 proxy's HTML page")
            << u"ja"_s << 503 << "text/html"_ba << html << maintenance << none << none << none;
        QTest::newRow("503 JSON without message")
            << u"en"_s << 503 << json << R"({"error_code":"E1"})"_ba << maintenance << none << none
            << none;
        // Even with an empty body, the 401 still removes the stored login, which is checked at the
        // end of errorMapping.
        QTest::newRow("401 empty body")
            << u"ja"_s << 401 << json << QByteArray() << unauthorized << none << none << none;
        QTest::newRow("401 HTML page")
            << u"en"_s << 401 << "text/html"_ba << html << unauthorized << none << none << none;
    }

    // S::load selects the translation the expected texts belong to. storeLogin gives the request a
    // login, so the final check can show that only a 401 removes it.
    void errorMapping() {
        QFETCH(QString, locale);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, errorCode);
        QFETCH(QString, displayMessage);
        QFETCH(QString, message);

        S::load(QLocale(locale));
        env_->storeLogin(server().seed().facilityUser.id);
        // Built field by field so the status, content type and body are exactly the row's, unlike
        // the helper constructors.
        ScriptedAnswer answer;
        answer.status = status;
        answer.contentType = contentType;
        answer.body = body;
        server().setScriptedAnswer(u"GET"_s, u"/v1/users/me"_s, answer);

        const Failure failure = failureOf([&] { send(get(u"/v1/users/me"_s)); });
        // QVERIFY2 is used instead of QCOMPARE so a mismatch prints what was thrown and its text.
        QVERIFY2(failure.type == type, qPrintable(u"threw "_s + QString::fromLatin1(failure.type) +
                                                  u": "_s + failure.what));
        QCOMPARE(failure.errorCode, optionalText(errorCode));
        QCOMPARE(failure.displayMessage, optionalText(displayMessage));
        QCOMPARE(failure.message, optionalText(message));
        // Only a 401 removes the stored login, whatever its body holds.
        QCOMPARE(TestSupport::runTask(AppStorage::read(u"key.auth"_s)).has_value(), status != 401);
    }

    // A 401 forgets the login the request carried, and only that one: a refused player's login
    // leaves the facility's stored login, which the next request carries again.
    void unauthorizedForgetsTheLoginThatWasSent() {
        // Two logins are set: the facility's stored one and a player's temporary one, which is the
        // one sent.
        const AuthPtr facility = env_->storeLogin(server().seed().facilityUser.id);
        AppContext::setTemporaryAuth(ApiTestEnvironment::login(u"player-token"_s));

        const Failure failure = failureOf([&] { send(get(u"/v1/users/me"_s)); });
        QCOMPARE(failure.type, QByteArray(typeid(UnauthorizedException).name()));
        // The first request carried the temporary login, so that is the one the 401 refers to.
        QCOMPARE(server().requests().at(0).header("Authorization"), "Bearer player-token"_ba);
        // Only the temporary login is cleared. The stored facility login remains readable through
        // AppContext::auth().
        QVERIFY(!AppContext::temporaryAuth());
        QCOMPARE(TestSupport::runTask(AppContext::auth())->token, facility->token);

        // The second request carries the facility token, which the service still accepts.
        QCOMPARE(send(get(u"/v1/users/me"_s)).status, 200);
        QCOMPARE(server().requests().at(1).header("Authorization"),
                 "Bearer "_ba + facility->token.toLatin1());

        // Once the service forgets the facility's login too, that one goes, and the next
        // request carries no login at all.
        server().forgetTokens();
        // After forgetTokens the service refuses the facility token too. This third request
        // removes the stored login.
        QCOMPARE(failureOf([&] { send(get(u"/v1/users/me"_s)); }).type,
                 QByteArray(typeid(UnauthorizedException).name()));
        QVERIFY(!TestSupport::runTask(AppStorage::read(u"key.auth"_s)));
        // The fourth request's outcome is ignored; the test only checks that it carried no
        // Authorization header. Requests 0 to 3 are the four sends above.
        failureOf([&] { send(get(u"/v1/users/me"_s)); });
        QVERIFY(!server().requests().at(3).hasHeader("Authorization"));
    }

    // The refusal of an old login, arriving after a new login was stored, keeps the new one.
    void lateUnauthorizedKeepsANewerLogin() {
        // The request carries this stored login. The 300 ms delay makes the refusal arrive after
        // storeNewer's 50 ms sleep has stored the newer login.
        env_->storeLogin(server().seed().facilityUser.id);
        ScriptedAnswer refused = ScriptedAnswer::error(401, "UNAUTHORIZED");
        refused.delay = std::chrono::milliseconds(300);
        server().setScriptedAnswer(u"GET"_s, u"/v1/users/me"_s, refused);

        const auto client = ApiClientCreator::create();
        // The task is held without being awaited while storeNewer runs to completion. Only then is
        // the request's outcome collected.
        auto request = client->send(get(u"/v1/users/me"_s));
        const AuthPtr newer = ApiTestEnvironment::login(u"newer-token"_s);
        auto storeNewer = [](AuthPtr auth) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            co_await AppContext::setAuth(auth);
        };
        TestSupport::runTask(storeNewer(newer));
        QVERIFY_THROWS_EXCEPTION(UnauthorizedException, TestSupport::runTask(std::move(request)));
        // The refusal must not remove a login different from the one the request carried.
        QCOMPARE(TestSupport::runTask(AppContext::auth())->token, newer->token);
    }

    // A 200 answer to a valid login is parsed as JSON, its id matches the seeded user, and the
    // stored login is left in place.
    void validLoginPasses() {
        env_->storeLogin(server().seed().facilityUser.id);
        const ApiResponse response = send(get(u"/v1/users/me"_s));
        QCOMPARE(response.status, 200);
        QVERIFY(response.json);
        QCOMPARE(response.body().at("id").get<int>(), server().seed().facilityUser.id);
        QVERIFY(TestSupport::runTask(AppStorage::read(u"key.auth"_s)));
    }

    // --- bodies ----------------------------------------------------------------------------

    void successBodies_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isJson");
        QTest::addColumn<QString>("text");

        // JSON is parsed only when the content type says JSON and the body is well formed. The
        // text is always decoded: Latin-1 when no charset is given, the named charset otherwise.
        // An empty body gives empty text and no JSON.
        QTest::newRow("json") << "application/json"_ba
                              << R"({"id":1})"_ba << true << uR"({"id":1})"_s;
        QTest::newRow("malformed json") << "application/json"_ba
                                        << R"({"id":)"_ba << false << uR"({"id":)"_s;
        QTest::newRow("plain text") << "text/plain"_ba
                                    << "hello"_ba << false << u"hello"_s;
        QTest::newRow("empty") << "application/json"_ba << QByteArray() << false << u""_s;
        QTest::newRow("utf-8 json") << "application/json"_ba
                                    << R"({"n":"テスト"})"_ba << true << uR"({"n":"テスト"})"_s;
        QTest::newRow("latin-1 without charset") << "text/plain"_ba
                                                 << "caf\xe9"_ba << false << u"café"_s;
        QTest::newRow("named charset") << "text/plain; charset=utf-8"_ba
                                       << "caf\xc3\xa9"_ba << false << u"café"_s;
    }

    void successBodies() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, isJson);
        QFETCH(QString, text);
        ScriptedAnswer answer;
        answer.contentType = contentType;
        answer.body = body;
        server().setScriptedAnswer(u"GET"_s, u"/v1/users/me"_s, answer);

        const ApiResponse response = send(get(u"/v1/users/me"_s));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.json.has_value(), isJson);
        QCOMPARE(response.text, text);

        // A repository reading that body as a record fails with a type failure when it is not
        // JSON.
        const Failure failure = failureOf([] { TestSupport::runTask(UserRepositoryImpl().me()); });
        if (!isJson)
            QCOMPARE(failure.type, QByteArray(typeid(TypeFailure).name()));
    }

    // A PUT that answers with an empty body completes for an operation that ignores the body.
    void emptyAnswerOfAPut() {
        // A 204 with no content type, to which approvePolicy must not object.
        ScriptedAnswer answer;
        answer.status = 204;
        answer.contentType = QByteArray();
        server().setScriptedAnswer(u"PUT"_s, u"/v1/users/policy-approvals"_s, answer);
        TestSupport::runTask(UserRepositoryImpl().approvePolicy());
        // Exactly one request was sent, and no exception escaped approvePolicy.
        QCOMPARE(server().requests().size(), 1);
    }

    // --- debug log entry -------------------------------------------------------------------

    void debugEntry_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<QString>("body");

        // An entry is logged for JSON content types, including one with a charset parameter. Error
        // answers are logged with BODY:null. A text/plain answer produces no entry.
        QTest::newRow("json") << 200 << "application/json"_ba << true
                              << uR"({"id":7,"message":"NOPE"})"_s;
        QTest::newRow("json with charset") << 200 << "application/json; charset=utf-8"_ba << true
                                           << uR"({"id":7,"message":"NOPE"})"_s;
        QTest::newRow("error answer shows no body")
            << 404 << "application/json"_ba << true << u"null"_s;
        QTest::newRow("text is not logged") << 200 << "text/plain"_ba << false << QString();
    }

    void debugEntry() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, logged);
        QFETCH(QString, body);
        captureLog();
        ScriptedAnswer answer;
        answer.status = status;
        answer.contentType = contentType;
        // Every row uses the same body, so only status and content type vary.
        answer.body = R"({"id":7,"message":"NOPE"})";
        server().setScriptedAnswer(u"GET"_s, u"/v1/sensors"_s, answer);

        // The exception from the 404 row is absorbed, since only the log matters here.
        failureOf([&] { send(get(u"/v1/sensors"_s)); });
        QCOMPARE(logged_.size(), logged ? 1 : 0);
        if (!logged)
            return;
        // Entry lines are indented by 14 spaces. A missing part gives index -1 and fails the order
        // check: a missing status makes statusAt negative, missing headers make headersAt less
        // than statusAt, and a missing body makes bodyAt less than headersAt.
        const QString indent(14, u' ');
        const QString& entry = logged_.first();
        const qsizetype statusAt =
            entry.indexOf(indent + u"STATUS_CODE:" + QString::number(status));
        const qsizetype headersAt = entry.indexOf(indent + u"HEADERS:{");
        const qsizetype bodyAt = entry.indexOf(indent + u"BODY:" + body);
        QVERIFY2(statusAt >= 0 && statusAt < headersAt && headersAt < bodyAt, qPrintable(entry));
        // Header names appear in lowercase in the entry.
        QVERIFY2(entry.contains(u"content-type: "_s + QString::fromLatin1(contentType)),
                 qPrintable(entry));
    }

    // Neither a token in an answer body nor a credential header of an answer reaches the log.
    void debugEntryHidesCredentials() {
        captureLog();
        // A real login through the repository, so the service accepts this token on the next
        // request. Its answer is the first log entry.
        const QString token =
            TestSupport::runTask(
                UserRepositoryImpl().login(server().demoEmail(), server().demoPassword()))
                ->token;
        QVERIFY(!token.isEmpty());

        // Secrets sit in both the answer body and the answer headers.
        ScriptedAnswer echo = ScriptedAnswer::json(200, {{"token", "body-secret"}, {"id", 1}});
        echo.headers = {{"Authorization", "Bearer header-secret"},
                        {"Set-Cookie", "session=cookie-secret"}};
        server().setScriptedAnswer(u"GET"_s, u"/v1/users/me"_s, echo);
        TestSupport::runTask(AppContext::setAuth(ApiTestEnvironment::login(token)));
        send(get(u"/v1/users/me"_s));

        // Two entries: the login answer and the /v1/users/me answer.
        QCOMPARE(logged_.size(), 2);
        const QString all = logged_.join(u'\n');
        // The token key is still shown, so only its value is hidden, not the whole body.
        QVERIFY(all.contains(u"BODY:{\"token\":"_s));
        // None of the four secrets appear, including the token that the login answer's own body
        // carried.
        for (const QString& secret :
             {token, u"body-secret"_s, u"header-secret"_s, u"cookie-secret"_s})
            QVERIFY2(!all.contains(secret), qPrintable(secret));
    }

    // --- hostile answers -------------------------------------------------------------------

    // Answers no real service gives but any peer can: too deep, too long, endless, too slow.
    // Each ends the call with a failure the alerts know (a type failure shows the generic alert,
    // a transport failure the connection alert), the launcher stays up with its memory bounded,
    // and the next request is answered as usual.
    void hostileAnswers_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QByteArray>("type");  // empty: the body reads fine
        QTest::addColumn<QString>("reason");   // part of the failure's text
        QTest::addColumn<bool>("debugOutput"); // debug entries printed
        QTest::addColumn<AnswerLimits>("limits");

        const QByteArray typeFailure = typeid(TypeFailure).name();
        const QByteArray transport = typeid(TransportException).name();
        const QByteArray generic = typeid(TovalinException).name();
        // By default a row has no reason, debug output off and all limits 0. An empty reason
        // matches any text.
        auto row = [](const char* name, const ScriptedAnswer& answer, const QByteArray& type,
                      const QString& reason = {}, bool debugOutput = false,
                      AnswerLimits limits = {}) {
            QTest::newRow(name) << answer << type << reason << debugOutput << limits;
        };
        // Takes the answer by value and returns a copy with only the status changed.
        auto withStatus = [](ScriptedAnswer answer, int status) {
            answer.status = status;
            return answer;
        };
        // A JSON array of one string, `size` bytes in all.
        auto sized = [](qsizetype size) {
            ScriptedAnswer answer;
            // The four bytes subtracted are the two quotes and two brackets. For example,
            // sized(65537) is 65533 'x' plus 4, which is 65537 bytes.
            answer.body = "[\"" + QByteArray(size - 4, 'x') + "\"]";
            return answer;
        };
        const ScriptedAnswer small = ScriptedAnswer::json(200, {{"id", 1}});
        // The fragment the failure text must contain when the delivered size limit applies.
        const QString limit = u"limit of "_s + QString::number(ApiClient::kMaxAnswerBytes);
        // The rows at depth and depth + 1 bracket the nesting limit from both sides.
        const int depth = ApiClient::kMaxJsonDepth;

        row("15,000 nested arrays", ScriptedAnswer::deep(15000), typeFailure);
        row("15,000 nested objects", ScriptedAnswer::deep(15000, true), typeFailure);
        // With debug output on, writing the log entry must also cope with the depth.
        // hostileAnswers checks that the entry's status line appears.
        row("15,000 levels, debug output on", ScriptedAnswer::deep(15000), typeFailure, {}, true);
        row("a million levels", ScriptedAnswer::deep(1000000), typeFailure);
        row("one level too deep", ScriptedAnswer::deep(depth + 1), typeFailure);
        // No failure is expected, and the entry is logged.
        row("as deep as allowed", ScriptedAnswer::deep(depth), {}, {}, true);
        ScriptedAnswer bracketsInText;
        // One JSON string holding 2000 '[', an escaped quote and a '{'. Depth counting must skip
        // string contents and escapes, or this body would count 2000 levels.
        bracketsInText.body = "[\"" + QByteArray(2000, '[') + "\\\"{\"]";
        row("brackets inside a string are text", bracketsInText, {});
        // A 404's body is read, so excess depth shows as TypeFailure. A 502's body is not read, so
        // it gives the generic failure instead.
        row("deep error body", withStatus(ScriptedAnswer::deep(15000), 404), typeFailure);
        row("deep body of a 502, not read", withStatus(ScriptedAnswer::deep(15000), 502), generic);

        ScriptedAnswer endless = small;
        endless.endless = true;
        // An endless body stops at the delivered size limit with a transport failure that names
        // the limit.
        row("endless body", endless, transport, limit);
        // At a limit of 65536, a body of 65537 bytes fails and one of exactly 65536 bytes reads
        // fine.
        row("one byte over the limit", sized(65537), transport, u"limit of 65536"_s, false,
            {.maxBytes = 65536});
        row("as long as allowed", sized(65536), {}, {}, false, {.maxBytes = 65536});
        ScriptedAnswer announcesTooMuch = small;
        // A Content-Length above the limit fails the call with the limit named, without relying on
        // counting the body.
        announcesTooMuch.announcedLength = ApiClient::kMaxAnswerBytes + 1;
        row("announces more than the limit", announcesTooMuch, transport, limit);
        ScriptedAnswer cutShort = small;
        // The announced length is larger than the body actually sent. The connection ends early
        // and gives a transport failure.
        cutShort.announcedLength = 100;
        row("body shorter than announced", cutShort, transport);

        ScriptedAnswer trickle = sized(100);
        trickle.trickle = 200ms;
        // The row's 20 s is 100 bytes × 200 ms. The 1000 ms exchange limit ends it, and the
        // failure text names that limit.
        row("trickle that would take 20 s", trickle, transport, u"1000 ms"_s, false,
            {.exchangeMs = 1000});
        ScriptedAnswer endlessTrickle = small;
        endlessTrickle.endless = true;
        endlessTrickle.trickle = 20ms;
        // The trickle keeps data flowing and the body never ends, so only the 500 ms overall
        // exchange limit can stop it.
        row("endless trickle", endlessTrickle, transport, u"500 ms"_s, false, {.exchangeMs = 500});
        ScriptedAnswer stall = sized(100);
        stall.trickle = 5s;
        // A 5 s gap between bytes exceeds the 300 ms silence limit, which is the request timeout.
        row("silence in the middle of the body", stall, transport, u"300 ms"_s, false,
            {.silenceMs = 300});
    }

    void hostileAnswers() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QByteArray, type);
        QFETCH(QString, reason);
        QFETCH(bool, debugOutput);
        QFETCH(AnswerLimits, limits);
        // English is loaded so any translated text in a failure is predictable.
        S::load(QLocale(u"en"_s));
        // All three setters run on every row. A 0 restores the delivered value, so a limit from an
        // earlier row never leaks into this one.
        ApiClient::setMaxAnswerBytesForTesting(limits.maxBytes);
        ApiClient::setExchangeTimeoutForTesting(limits.exchangeMs);
        ApiClient::setRequestTimeoutForTesting(limits.silenceMs);
        if (debugOutput)
            captureLog();
        server().setScriptedAnswer(u"GET"_s, u"/v1/users/me"_s, answer);

        // What every repository does with an answer: read its body.
        const Failure failure = failureOf([&] { send(get(u"/v1/users/me"_s)).body(); });
        QVERIFY2(failure.type == type, qPrintable(u"threw "_s + QString::fromLatin1(failure.type) +
                                                  u": "_s + failure.what));
        // An empty reason matches any text, so rows without a reason check only the type.
        QVERIFY2(failure.what.contains(reason), qPrintable(failure.what));
        if (debugOutput) {
            const QString all = logged_.join(u'\n');
            // The status line in the log shows the entry was written despite the hostile body.
            QVERIFY2(all.contains(u"STATUS_CODE:"_s + QString::number(answer.status)),
                     qPrintable(all.left(2000)));
        }

        // A plain request to another path must succeed afterwards, which shows the client and
        // server carry on normally.
        server().setScriptedAnswer(u"GET"_s, u"/v1/sensors"_s, ScriptedAnswer::json(200, {}));
        QCOMPARE(send(get(u"/v1/sensors"_s)).status, 200);
    }

    // --- transport -------------------------------------------------------------------------

    void closedPortIsATransportFailure() {
        // The server is started to get a URL, then stopped, so nothing answers on it.
        DevServer closed;
        const QString url = closed.start();
        closed.stop();
        ApiTestEnvironment::configure(ApiTestEnvironment::configuration(url));
        const Failure failure = failureOf([&] { send(get(u"/v1/users/me"_s)); });
        QCOMPARE(failure.type, QByteArray(typeid(TransportException).name()));
        // The failure text names the requested path.
        QVERIFY2(failure.what.contains(u"/v1/users/me"_s), qPrintable(failure.what));
    }

    void unansweredRequestTimesOut() {
        // The delivered timeout is in force before any override.
        QCOMPARE(ApiClient::requestTimeoutMs(), ApiClient::kRequestTimeoutMs);
        ApiClient::setRequestTimeoutForTesting(300);
        ScriptedAnswer slow = ScriptedAnswer::json(200, {});
        slow.delay = 5s;
        server().setScriptedAnswer(u"GET"_s, u"/v1/informations"_s, slow);

        QElapsedTimer timer;
        timer.start();
        const Failure failure = failureOf([&] { send(get(u"/v1/informations"_s)); });
        QCOMPARE(failure.type, QByteArray(typeid(TransportException).name()));
        // 4000 ms leaves a margin below the 5 s delay, so the timeout, not the answer, ended the
        // call.
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(failure.what.contains(u"300 ms"_s), qPrintable(failure.what));

        // The timeout is shared client state, so 0 restores the delivered value for later tests.
        ApiClient::setRequestTimeoutForTesting(0);
        QCOMPARE(ApiClient::requestTimeoutMs(), ApiClient::kRequestTimeoutMs);
    }

    void redirects_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("targetMethod");
        QTest::addColumn<bool>("bodyRepeated");

        // 301, 302 and 303 continue as a GET and drop the body. 307 and 308 repeat the method and
        // the body.
        QTest::newRow("GET 302") << "GET"_ba << 302 << "GET"_ba << false;
        QTest::newRow("GET 301") << "GET"_ba << 301 << "GET"_ba << false;
        QTest::newRow("POST 302 continues as GET") << "POST"_ba << 302 << "GET"_ba << false;
        QTest::newRow("PUT 303 continues as GET") << "PUT"_ba << 303 << "GET"_ba << false;
        QTest::newRow("POST 307 is repeated") << "POST"_ba << 307 << "POST"_ba << true;
        QTest::newRow("PUT 308 is repeated") << "PUT"_ba << 308 << "PUT"_ba << true;
    }

    // The answer comes from where the redirect points; the original request is sent once, and
    // so is the followed one.
    void redirects() {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, targetMethod);
        QFETCH(bool, bodyRepeated);
        const AuthPtr login = env_->storeLogin(server().seed().facilityUser.id);
        ScriptedAnswer moved;
        moved.status = status;
        moved.contentType = "text/html";
        moved.body = QByteArray(2000, 'x'); // long enough to be sent compressed
        // A relative Location with a query. The followed request keeps both the path and the
        // query.
        moved.headers = {{"Location", "/v1/moved-here?from=old"}};
        server().setScriptedAnswer(QString::fromLatin1(method), u"/v1/old"_s, moved);
        server().setScriptedAnswer(QString::fromLatin1(targetMethod), u"/v1/moved-here"_s,
                                   ScriptedAnswer::json(200, Json::array({1, 2})));

        // The request body is parsed from these bytes. The repeated body is compared with the same
        // compact form.
        const QByteArray sentBody = R"({"full_name":"A B"})";
        const ApiResponse response =
            send({method, u"/v1/old"_s, std::nullopt, Json::parse(sentBody.toStdString()), {}});
        QCOMPARE(response.status, 200);
        QVERIFY(response.body() == Json::array({1, 2}));
        const auto sent = server().requests();
        // Exactly two requests: the original and the followed one.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].path, u"/v1/old"_s);
        QCOMPARE(sent[1].method, QString::fromLatin1(targetMethod));
        QCOMPARE(sent[1].path, u"/v1/moved-here"_s);
        QCOMPARE(sent[1].rawQuery, u"from=old"_s);
        QCOMPARE(sent[1].body, bodyRepeated ? sentBody : QByteArray());
        // The followed request still carries the stored login and the language header.
        QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer " + login->token.toUtf8()));
        QCOMPARE(sent[1].header("X-DASHBOARD-LANGUAGE"), "en"_ba);
    }

    // The API client's answers come from the platform's own origin only. A redirect elsewhere
    // fails the call as a transport failure, before anything is sent there: not the login, not
    // a body (an e-mail address and password), not even a bare GET.
    void redirectsLeavingTheOriginAreNotFollowed_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");

        QTest::newRow("login, 307") << "POST"_ba << u"/v1/login"_s << 307;
        QTest::newRow("login, 308") << "POST"_ba << u"/v1/login"_s << 308;
        QTest::newRow("login, 302 (would go on as a GET)") << "POST"_ba << u"/v1/login"_s << 302;
        QTest::newRow("profile save, 307") << "PUT"_ba << u"/v1/users/me"_s << 307;
        QTest::newRow("GET, 302") << "GET"_ba << u"/v1/sensors"_s << 302;
        QTest::newRow("GET, 301") << "GET"_ba << u"/v1/sensors"_s << 301;
    }

    void redirectsLeavingTheOriginAreNotFollowed() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        env_->storeLogin(server().seed().facilityUser.id);
        DevServer other;
        const QString otherUrl = other.start();
        ScriptedAnswer moved;
        moved.status = status;
        // An absolute Location pointing at a second server, on the same path.
        moved.headers = {{"Location", (otherUrl + path).toUtf8()}};
        server().setScriptedAnswer(QString::fromLatin1(method), path, moved);

        std::optional<Json> body;
        // Requests other than GET carry a body with credentials, which must not reach the other
        // server.
        if (method != "GET")
            body = Json{{"email", "staff@example.test"}, {"password", "secret"}};
        const Failure failure = failureOf([&] { send({method, path, std::nullopt, body, {}}); });
        QCOMPARE(failure.type, QByteArray(typeid(TransportException).name()));
        QVERIFY2(failure.what.contains(otherUrl + path), qPrintable(failure.what));
        // The main server saw only the original request, and the other server saw nothing.
        QCOMPARE(server().requests().size(), qsizetype(1));
        QVERIFY(other.requests().isEmpty());
        // The network object is shared across clients, so its cached connections are cleared
        // before this row's servers go away.
        ApiClient::network().clearConnectionCache();
    }

    // A redirect loop ends: the last redirect answer is taken as it is, which maps to the
    // generic failure.
    void redirectLoopEnds() {
        S::load(QLocale(u"en"_s));
        ScriptedAnswer loop;
        loop.status = 302;
        loop.headers = {{"Location", "/v1/loop"}};
        // The answer points back at its own path, so every followed redirect gets the same 302.
        server().setScriptedAnswer(u"GET"_s, u"/v1/loop"_s, loop);
        const Failure failure = failureOf([&] { send(get(u"/v1/loop"_s)); });
        QCOMPARE(failure.type, QByteArray(typeid(TovalinException).name()));
        // English is loaded, so the generic display text is the English one.
        QCOMPARE(failure.displayMessage,
                 std::optional<QString>(u"An error has occurred. Please try again later"_s));
        // Counts the original request plus one for each followed redirect. With a limit of 5, the
        // server would see 6 requests.
        QCOMPARE(server().requests().size(), qsizetype(RedirectPolicy::kMaxRedirects + 1));
    }

    // --- configuration ---------------------------------------------------------------------

    void configurationFailures_data() {
        QTest::addColumn<QString>("configuration"); // null: not loaded
        QTest::addColumn<ConfigurationCall>("call");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("what");

        // Both entry points must fail with the same type and text when the configuration is
        // missing.
        const ConfigurationCall client = [] { ApiClientCreator::create(); };
        const ConfigurationCall repository = [] { UserRepositoryImpl(); };
        const QByteArray notInitialized = typeid(NotInitializedError).name();
        const QByteArray configurationError = typeid(ApiConfigurationError).name();

        // With nothing loaded, the call throws NotInitializedError. With a configuration that
        // lacks API_BASE_URL, it throws ApiConfigurationError. The what() text is compared
        // exactly.
        QTest::newRow("not loaded") << QString() << client << notInitialized
                                    << u"NotInitializedError: .env has not been loaded"_s;
        QTest::newRow("not loaded, repository")
            << QString() << repository << notInitialized
            << u"NotInitializedError: .env has not been loaded"_s;
        QTest::newRow("no base URL") << u"APP_ENVIRONMENT=local"_s << client << configurationError
                                     << u"API_BASE_URL required."_s;
        QTest::newRow("no base URL, repository")
            << u"APP_ENVIRONMENT=local"_s << repository << configurationError
            << u"API_BASE_URL required."_s;
    }

    void configurationFailures() {
        QFETCH(QString, configuration);
        QFETCH(ConfigurationCall, call);
        QFETCH(QByteArray, type);
        QFETCH(QString, what);
        // Clears the configuration the environment loaded in init, so a row with a null
        // configuration starts unloaded.
        dotenv().clear();
        if (!configuration.isNull())
            ApiTestEnvironment::configure(configuration);
        const Failure failure = failureOf(call);
        QCOMPARE(failure.type, type);
        QCOMPARE(failure.what, what);
    }

    // The base URL is read when a client is created; a client keeps its own.
    void clientKeepsItsBaseUrl() {
        // The client reads the base URL once, when created. After reconfiguring to a different
        // base URL, this client still reaches the test server and gets 200.
        const auto client = ApiClientCreator::create();
        QCOMPARE(client->baseUrl(), QUrl(env_->baseUrl()));
        ApiTestEnvironment::configure(
            u"API_BASE_URL=http://127.0.0.1:1\nAPP_ENVIRONMENT=local\n"_s);
        server().setScriptedAnswer(u"GET"_s, u"/v1/moves"_s, ScriptedAnswer::json(200, {}));
        QCOMPARE(TestSupport::runTask(client->send(get(u"/v1/moves"_s))).status, 200);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "api_client_test.moc"
