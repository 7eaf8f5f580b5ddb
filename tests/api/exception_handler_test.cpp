// The central failure handler against the demo service: one log request per failure, then the
// action chosen by the exact class of the failure.

#include "api_test_environment.h"

#include "data/api/api_client_creator.h"
#include "data/repository/user_repository_impl.h"
#include "domain/exception/file_system_exception.h"
#include "domain/exception/game_install_exception.h"
#include "domain/exception/insufficient_space_exception.h"
#include "domain/exception/proxy_exception.h"
#include "domain/exception/service_unreachable_exception.h"
#include "domain/exception/tovalin_exception.h"
#include "domain/exception/type_failure.h"
#include "exception_handler.h"
#include "l10n/s.h"
#include "router.h"
#include "support/async.h"
#include "support/dot_env.h"
#include "support/task_runner.h"
#include "view/component/my_alert_dialog.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QString kLogPath = QStringLiteral("/v1/Jr2WnPbE9kTuM6qA");

// A failure of our own that is not one of the handled classes.
class CustomException : public TovalinException {
public:
    using TovalinException::TovalinException;
    QString className() const override { return QStringLiteral("CustomException"); }
};

using Thrower = std::function<void()>;

} // namespace

class ExceptionHandlerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    std::unique_ptr<QStackedWidget> screen_;

    QList<MyAlertDialog*> alerts() const {
        return screen_ ? screen_->findChildren<MyAlertDialog*>() : QList<MyAlertDialog*>();
    }

    QString lastAlertText() const {
        const auto dialogs = alerts();
        if (dialogs.isEmpty())
            return {};
        const auto* label = dialogs.last()->findChild<QLabel*>(QStringLiteral("alertText"));
        return label ? label->text() : QString();
    }

    void showScreen() {
        screen_ = std::make_unique<QStackedWidget>();
        screen_->resize(1280, 720);
        std::vector<Router::Route> routes;
        for (const QString& path :
             {QStringLiteral("/"), QStringLiteral("/login"), QStringLiteral("/check-policy"),
              QStringLiteral("/profile"), QStringLiteral("/maintenance"),
              QStringLiteral("/unreachable")}) {
            routes.push_back({path, [path](const QUrlQuery&) {
                                  auto* page = new QWidget;
                                  page->setObjectName(path);
                                  return page;
                              }});
        }
        Router::instance().setRoutes(std::move(routes));
        Router::instance().attach(screen_.get());
        Router::instance().go(QStringLiteral("/"));
        screen_->show();
    }

    static void handle(const Thrower& thrower) {
        try {
            thrower();
        } catch (...) {
            ExceptionHandler::handleException(std::current_exception());
        }
    }

    // Waits until the demo service has recorded `count` log requests.
    bool waitForLogRequests(int count) const {
        return QTest::qWaitFor(
            [&] {
                return env_->server().requests(QStringLiteral("POST"), kLogPath).size() >= count;
            },
            5000);
    }

private slots:
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        TestSupport::useBuildAssets();
        S::load(QLocale(QStringLiteral("en")));
        ExceptionHandler::resetForTesting();
        Async::setFailureHandler(&ExceptionHandler::handleException);
    }

    void cleanup() {
        Async::setFailureHandler({});
        Router::instance().detach();
        screen_.reset();
        ExceptionHandler::resetForTesting();
        env_.reset();
    }

    void dispatchesOnExactClass_data() {
        QTest::addColumn<Thrower>("thrower");
        QTest::addColumn<QString>("location"); // after handling
        QTest::addColumn<QString>("alert");    // empty: no alert

        const QString generic = QStringLiteral("An error has occurred. Please try again later");
        QTest::newRow("validation: its message") << Thrower([] {
            throw ValidationException(u"E1"_qs, u"shown?"_qs, u"Name is required."_qs);
        }) << QStringLiteral("/") << QStringLiteral("Name is required.");
        QTest::newRow("unauthorized: login screen")
            << Thrower([] { throw UnauthorizedException(); }) << QStringLiteral("/login")
            << QString();
        QTest::newRow("policy: policy screen")
            << Thrower([] { throw PolicyNotApprovedException(); })
            << QStringLiteral("/check-policy") << QString();
        QTest::newRow("profile: first-login profile screen")
            << Thrower([] { throw ProfileNotRegisteredException(); })
            << QStringLiteral("/profile?isFirstLogin=true") << QString();
        QTest::newRow("maintenance: maintenance screen")
            << Thrower([] { throw MaintenanceException(); }) << QStringLiteral("/maintenance")
            << QString();
        QTest::newRow("base class: code and display text")
            << Thrower([] { throw TovalinException(u"E42"_qs, u"Disk is full."_qs, u"m"_qs); })
            << QStringLiteral("/") << QStringLiteral("E42\nDisk is full.");
        QTest::newRow("base class without texts: generic text")
            << Thrower([] { throw TovalinException(); }) << QStringLiteral("/") << generic;
        QTest::newRow("not found: generic, not its texts")
            << Thrower([] { throw NotFoundException(u"E404"_qs, u"Gone"_qs); })
            << QStringLiteral("/") << generic;
        QTest::newRow("a subclass is not taken for its base")
            << Thrower([] { throw CustomException(u"E9"_qs, u"Own text"_qs); })
            << QStringLiteral("/") << generic;
        QTest::newRow("file system, general: its own text")
            << Thrower([] {
                   throw FileSystemException(FileSystemException::Kind::General,
                                             u"Cannot write file"_qs, u"/games/1-game.zip"_qs,
                                             u"No space left on device"_qs);
               })
            << QStringLiteral("/")
            << QStringLiteral("Cannot write file, path = '/games/1-game.zip' (OS Error: No space "
                              "left on device)");
        QTest::newRow("file system, access denied: its own text")
            << Thrower([] {
                   throw FileSystemException(FileSystemException::Kind::AccessDenied,
                                             u"Cannot open file"_qs, u"/x"_qs,
                                             u"Permission denied"_qs);
               })
            << QStringLiteral("/")
            << QStringLiteral("Cannot open file, path = '/x' (OS Error: Permission denied)");
        QTest::newRow("file system, not found: generic") << Thrower([] {
            throw FileSystemException(FileSystemException::Kind::NotFound, u"Cannot open file"_qs,
                                      u"/x"_qs, u"No such file"_qs);
        }) << QStringLiteral("/") << generic;
        // Needed is rounded up, free down: the two never read alike when the space is short.
        QTest::newRow("space: 21 MB against 21 MB")
            << Thrower([] { throw InsufficientSpaceException(21'000'001, 21'000'000, u"/g"_qs); })
            << QStringLiteral("/")
            << QStringLiteral("Not enough free disk space: 22 MB needed, 21 MB free.");
        QTest::newRow("space: gigabytes")
            << Thrower([] {
                   throw InsufficientSpaceException(1'234'560'001, 1'234'569'999 - 10'000,
                                                    u"/g"_qs);
               })
            << QStringLiteral("/")
            << QStringLiteral("Not enough free disk space: 1.24 GB needed, 1.23 GB free.");
        // A failure at the proxy names the proxy, for whoever looks after the facility's network.
        QTest::newRow("proxy failed: names it")
            << Thrower([] {
                   throw ProxyException(u"Request GET x failed at the proxy"_qs,
                                        u"proxy.facility.example"_qs, false);
               })
            << QStringLiteral("/")
            << QStringLiteral("The proxy server proxy.facility.example could not be used: it "
                              "could not be reached or it refused the connection. Please ask the "
                              "person who looks after this network to check the proxy settings.");
        QTest::newRow("proxy refused the credentials: names it")
            << Thrower([] {
                   throw ProxyException(u"Request GET x failed at the proxy"_qs,
                                        u"proxy.facility.example"_qs, true);
               })
            << QStringLiteral("/")
            << QStringLiteral("The proxy server proxy.facility.example did not accept the user "
                              "name and password. Please try again, or ask the person who looks "
                              "after this network.");
        QTest::newRow("download failed at the proxy: the game and the proxy named")
            << Thrower([] {
                   const auto cause = std::make_exception_ptr(
                       ProxyException(u"Download of x failed at the proxy"_qs,
                                      u"cache.facility.example"_qs, false));
                   throw GameInstallException(u"Balloon Pop"_qs, cause, u"x"_qs);
               })
            << QStringLiteral("/")
            << QStringLiteral("Could not install \"Balloon Pop\".\nThe proxy server "
                              "cache.facility.example could not be used: it could not be reached "
                              "or it refused the connection. Please ask the person who looks "
                              "after this network to check the proxy settings.");
        QTest::newRow("account unreachable through the proxy: the screen names it") << Thrower([] {
            throw ServiceUnreachableException(u"x"_qs, u"proxy.facility.example"_qs, false);
        }) << QStringLiteral("/unreachable?proxy=proxy.facility.example") << QString();
        QTest::newRow("type failure: generic")
            << Thrower([] { throw TypeFailure(u"User: \"id\" is missing"_qs); })
            << QStringLiteral("/") << generic;
        QTest::newRow("anything else: generic")
            << Thrower([] { throw 42; }) << QStringLiteral("/") << generic;
    }
    void dispatchesOnExactClass() {
        QFETCH(Thrower, thrower);
        QFETCH(QString, location);
        QFETCH(QString, alert);
        showScreen();
        std::exception_ptr failure;
        try {
            thrower();
        } catch (...) {
            failure = std::current_exception();
        }

        ExceptionHandler::handleException(failure);

        QCOMPARE(Router::instance().location(), location);
        QCOMPARE(alerts().size(), alert.isEmpty() ? 0 : 1);
        QCOMPARE(lastAlertText(), alert);
        // Exactly one log entry: {"level": "error", "message": the text form}, in that order.
        QVERIFY(waitForLogRequests(1));
        QTest::qWait(50);
        const auto logs = env_->server().requests(QStringLiteral("POST"), kLogPath);
        QCOMPARE(logs.size(), 1);
        const nlohmann::ordered_json expected{
            {"level", "error"}, {"message", ExceptionHandler::textForm(failure).toStdString()}};
        QCOMPARE(logs.first().json().dump(), expected.dump());
    }

    void textFormNamesTheClass() {
        const auto form = [](const Thrower& thrower) {
            try {
                thrower();
            } catch (...) {
                return ExceptionHandler::textForm(std::current_exception());
            }
            return QString();
        };
        QVERIFY(form([] { throw UnauthorizedException(); }).startsWith(u"UnauthorizedException("));
        QVERIFY(form([] { throw TypeFailure(u"x"_qs); }).startsWith(u"TypeFailure: "));
    }

    void beforeTheFirstScreenOnlyTheLogEntry() {
        handle([] { throw TovalinException(u"E1"_qs, u"text"_qs); });
        handle([] { throw UnauthorizedException(); });
        QVERIFY(waitForLogRequests(2));
        QVERIFY(!Router::instance().hasContext());
        QCOMPARE(Router::instance().location(), QString());
    }

    void withoutConfigurationNothingHappensUntilItIsThere() {
        showScreen();
        dotenv().clear();
        handle([] { throw TovalinException(u"E1"_qs, u"first"_qs); });
        QCOMPARE(alerts().size(), 0);

        ApiTestEnvironment::configure(ApiTestEnvironment::configuration(env_->baseUrl()));
        handle([] { throw TovalinException(u"E2"_qs, u"second"_qs); });
        QCOMPARE(lastAlertText(), QStringLiteral("E2\nsecond"));
        QVERIFY(waitForLogRequests(1));
        QTest::qWait(50);
        QCOMPARE(env_->server().requests(QStringLiteral("POST"), kLogPath).size(), 1);
    }

    void failingLogRequestIsNotHandledAgain() {
        showScreen();
        env_->server().setScriptedAnswer(QStringLiteral("POST"), kLogPath,
                                         ScriptedAnswer::json(500, {{"message", "LOG_DOWN"},
                                                                    {"error_code", nullptr},
                                                                    {"display_message", nullptr}}));
        int handled = 0;
        Async::setFailureHandler([&handled](std::exception_ptr error) {
            ++handled;
            ExceptionHandler::handleException(error);
        });
        Async::reportFailure(std::make_exception_ptr(TovalinException(u"E1"_qs, u"shown"_qs)));
        QVERIFY(waitForLogRequests(1));
        QTest::qWait(200);
        QCOMPARE(handled, 1);
        QCOMPARE(alerts().size(), 1);
        QCOMPARE(env_->server().requests(QStringLiteral("POST"), kLogPath).size(), 1);
    }

    void unreachableServiceStillShowsTheAlert() {
        showScreen();
        ApiTestEnvironment::configure(ApiTestEnvironment::configuration(
            QStringLiteral("http://127.0.0.1:1"))); // nothing listens there
        handle([] { throw std::runtime_error("boom"); });
        QCOMPARE(lastAlertText(), S::current().error__unknown());
        QTest::qWait(200);
        QCOMPARE(alerts().size(), 1);
    }

    void unauthorizedAnswerLogsInWithoutTokenInTheEntry() {
        showScreen();
        const AuthPtr login = env_->storeLogin(100);
        // The service no longer knows this token.
        env_->server().setScriptedAnswer(QStringLiteral("GET"), QStringLiteral("/v1/users/me"),
                                         ScriptedAnswer::json(401, {{"message", "UNAUTHENTICATED"},
                                                                    {"error_code", nullptr},
                                                                    {"display_message", nullptr}}));
        UserRepositoryImpl repository;
        Async::startDetached(repository.me());
        QTRY_COMPARE_WITH_TIMEOUT(Router::instance().location(), QStringLiteral("/login"), 5000);
        QCOMPARE(alerts().size(), 0);
        QVERIFY(waitForLogRequests(1));
        const auto log = env_->server().requests(QStringLiteral("POST"), kLogPath).first();
        QVERIFY(!log.body.contains(login->token.toUtf8()));
    }

    void malformedBodyEndsInGenericAlert() {
        showScreen();
        env_->storeLogin(100);
        ScriptedAnswer broken;
        broken.body = "{\"id\": \"not a number\"";
        env_->server().setScriptedAnswer(QStringLiteral("GET"), QStringLiteral("/v1/users/me"),
                                         broken);
        UserRepositoryImpl repository;
        Async::startDetached(repository.me());
        QTRY_COMPARE_WITH_TIMEOUT(lastAlertText(), S::current().error__unknown(), 5000);
        QCOMPARE(Router::instance().location(), QStringLiteral("/"));
    }
};

QTEST_MAIN(ExceptionHandlerTest)
#include "exception_handler_test.moc"
