// The API client against the demo service running as a program of its own, over loopback: a
// login through the repositories, the headers every request carries, and the service's refusals
// turned into the failures the rest of the launcher handles. In the Windows build this is the
// Windows network stack under Wine talking to the Linux service.

#include "remote_service.h"

#include "data/app_context.h"
#include "data/repository/user_repository_impl.h"
#include "domain/exception/tovalin_exception.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QTest>

#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {
// The value of `name` among a recorded request's [[name, value], ...] headers.
QString header(const QJsonValue& request, const QString& name) {
    for (const QJsonValue& pair : request[u"headers"].toArray()) {
        if (pair[0].toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair[1].toString();
    }
    return {};
}
} // namespace

class RemoteApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RemoteService> service_;
    std::unique_ptr<RemoteTestSession> session_;

private slots:
    void initTestCase() {
        QVERIFY_THROWS_NO_EXCEPTION(service_ = std::make_unique<RemoteService>());
    }

    void init() { session_ = std::make_unique<RemoteTestSession>(*service_); }

    void cleanup() {
        service_->resetScenario();
        session_.reset();
    }

    void loginThenTheAccount() {
        UserRepositoryImpl users;
        const AuthPtr auth =
            TestSupport::runTask(users.login(service_->demoEmail(), service_->demoPassword()));
        QVERIFY(auth && !auth->token.isEmpty());
        TestSupport::runTask(AppContext::setAuth(auth));
        const UserPtr me = TestSupport::runTask(users.me());
        QCOMPARE(me->id, qint64(100));

        const QJsonArray seen = service_->requests(u"GET"_s, u"/v1/users/me"_s);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(header(seen[0], u"Authorization"_s), u"Bearer "_s + auth->token);
        QCOMPARE(header(seen[0], u"X-DASHBOARD-LANGUAGE"_s), u"en"_s);
        QCOMPARE(header(seen[0], u"User-Agent"_s), u"Tovalin/Windows"_s);
    }

    void refusalsBecomeTheirFailures_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QByteArray>("failure");
        QTest::newRow("maintenance")
            << u"maintenance"_s << QByteArray(typeid(MaintenanceException).name());
        QTest::newRow("login no longer valid")
            << u"tokens forgotten"_s << QByteArray(typeid(UnauthorizedException).name());
    }
    void refusalsBecomeTheirFailures() {
        QFETCH(QString, situation);
        QFETCH(QByteArray, failure);
        TestSupport::runTask(
            AppContext::setAuth(std::make_shared<const Auth>(Auth{service_->issueToken(100)})));
        if (situation == u"maintenance"_s)
            service_->setScenario(QJsonObject{{u"maintenance"_s, true}});
        else
            service_->call("POST", u"/__admin/forget-tokens"_s);

        QByteArray thrown;
        try {
            TestSupport::runTask(UserRepositoryImpl().me());
        } catch (const std::exception& e) {
            thrown = typeid(e).name();
        }
        QCOMPARE(thrown, failure);
    }
};

QTEST_MAIN(RemoteApiTest)
#include "remote_api_test.moc"
