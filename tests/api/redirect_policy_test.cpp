// The one redirect policy of the platform service's API client and the package downloader: its
// rules, and each client following it over loopback against the demo service.

#include "api_test_environment.h"

#include "data/api/api_client.h"
#include "data/api/api_client_creator.h"
#include "data/api/redirect_policy.h"
#include "data/binary_downloader.h"
#include "domain/exception/tovalin_exception.h"
#include "domain/exception/transport_exception.h"
#include "l10n/s.h"
#include "support/task_runner.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {
// Checks one redirect policy in two ways: the first table drives RedirectPolicy directly with URLs
// no loopback server could offer, and the second table makes the API client and the binary
// downloader each fetch /files/old from a local DevServer scripted to redirect. For each row, the
// test compares how the call ended, the status or failure class and text, with the requests both
// servers recorded. Client picks which of the two callers a row uses, so one table covers both.
// Each row gets fresh servers from init(), so request counts hold only that row's traffic.
enum class Client { Api, Downloader };

// Both services answer /files/new with this body, so matching it proves the client reached the
// target rather than keeping the redirect's own "see elsewhere" body.
const QByteArray kMovedBody = "moved here";

// Reads a download's body to its end.
QCoro::Task<QByteArray> readBody(BinaryResponse response) {
    QByteArray bytes;
    // next() yields an empty optional at the end of the stream, which ends the loop.
    while (const std::optional<QByteArray> chunk = co_await response.bytes->next())
        bytes += *chunk;
    co_return bytes;
}

// How a client's call ended: the final answer's status and body, or the failure's class and text.
struct Outcome {
    // Stays 0 when the call threw, since only the success paths set it.
    int status = 0;
    QByteArray body;
    // typeid of the caught reference names the exception's dynamic class, which follows() compares
    // with typeid(...).name() of the expected class.
    QByteArray failureType;
    QString failure;
};

// Runs one GET to completion through TestSupport::runTask and turns any exception into an Outcome,
// so a row never throws. The API client gets only the path, while the downloader gets the full
// URL.
Outcome call(Client client, const QString& url, const QString& path) {
    Outcome outcome;
    try {
        if (client == Client::Api) {
            const ApiResponse response = TestSupport::runTask(
                ApiClientCreator::create()->send({"GET", path, std::nullopt, std::nullopt, {}}));
            outcome.status = response.status;
            outcome.body = response.text.toUtf8();
        } else {
            BinaryResponse response =
                TestSupport::runTask(BinaryDownloader(ApiClient::network()).download(url));
            // The downloader gives no status, so a response that reaches this point counts as 200;
            // other statuses reach follows() as a TransportException whose text holds "HTTP
            // <status>".
            outcome.status = 200;
            outcome.body = TestSupport::runTask(readBody(std::move(response)));
        }
    } catch (const TovalinException& e) {
        outcome.failureType = typeid(e).name();
        outcome.failure = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        outcome.failureType = typeid(e).name();
        outcome.failure = QString::fromUtf8(e.what());
    }
    return outcome;
}
} // namespace

// QTest::addColumn and QFETCH need these types registered as metatypes.
Q_DECLARE_METATYPE(Client)
Q_DECLARE_METATYPE(RedirectPolicy::Reach)

class RedirectPolicyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    // A second service on its own port, which gives the cross-origin rows another origin to point
    // at.
    std::unique_ptr<DevServer> other_;

private slots:
    // Runs before every data row, so each row starts with empty request logs and no scripted
    // answers left by an earlier row.
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        other_ = std::make_unique<DevServer>();
        other_->start();
        S::load(QLocale(u"en"_s));
    }
    // Dropping pooled connections from the shared network manager keeps a later row from reusing a
    // keep-alive connection to a server that is stopped here.
    void cleanup() {
        ApiClient::network().clearConnectionCache();
        other_.reset();
        env_.reset();
    }

    // What loopback cannot show: the rules for https and for default ports; and how far each
    // reach lets a redirect lead.
    void rules_data() {
        QTest::addColumn<RedirectPolicy::Reach>("reach");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("target"); // empty: not followed
        QTest::addColumn<bool>("credentials");
        QTest::addColumn<QString>("refused"); // where a redirect pointed that was refused

        const auto any = RedirectPolicy::Reach::AnyOrigin;
        const auto home = RedirectPolicy::Reach::SameOrigin;
        QTest::newRow("https to http is refused")
            << any << "GET"_ba << 302 << u"https://a.example/x"_s << "http://a.example/y"_ba
            << QString() << false << QString();
        // A scheme-relative location takes https from the current URL, and naming 443 stays on the
        // same origin, so the login still goes along.
        QTest::newRow("https to https")
            << any << "GET"_ba << 302 << u"https://a.example/x"_s << "//a.example:443/y"_ba
            << u"https://a.example:443/y"_s << true << QString();
        QTest::newRow("http to https leaves the origin")
            << any << "GET"_ba << 302 << u"http://a.example/x"_s << "https://a.example/y"_ba
            << u"https://a.example/y"_s << false << QString();
        // Host case and a named default port don't change the origin: the expected target has the
        // host lowercased and credentials kept.
        QTest::newRow("default port named")
            << any << "GET"_ba << 302 << u"http://a.example/x"_s << "http://A.example:80/y"_ba
            << u"http://a.example:80/y"_s << true << QString();
        QTest::newRow("another port")
            << any << "GET"_ba << 302 << u"http://a.example/x"_s << "http://a.example:81/y"_ba
            << u"http://a.example:81/y"_s << false << QString();
        // An unparseable location is not followed, and refused stays empty because no URL came out
        // of it.
        QTest::newRow("not a URL") << any << "GET"_ba << 302 << u"http://a.example/x"_s
                                   << "http://[::1/y"_ba << QString() << false << QString();
        // 307 and 308 resend the method and body, so leaving the origin is refused even under
        // AnyOrigin, and the refused URL is kept.
        QTest::newRow("a body does not leave the origin")
            << any << "POST"_ba << 307 << u"http://a.example/x"_s << "http://b.example/y"_ba
            << QString() << false << u"http://b.example/y"_s;
        QTest::newRow("nor with a 308")
            << any << "PUT"_ba << 308 << u"http://a.example/x"_s << "http://b.example/y"_ba
            << QString() << false << u"http://b.example/y"_s;
        // A 302 turns the POST into a GET with no body, so the redirect may leave the origin,
        // though without credentials.
        QTest::newRow("a body that became a GET may")
            << any << "POST"_ba << 302 << u"http://a.example/x"_s << "http://b.example/y"_ba
            << u"http://b.example/y"_s << false << QString();
        QTest::newRow("a body within the origin")
            << home << "POST"_ba << 307 << u"http://a.example/x"_s << "/y"_ba
            << u"http://a.example/y"_s << true << QString();
        QTest::newRow("staying home: another host")
            << home << "GET"_ba << 302 << u"http://a.example/x"_s << "http://b.example/y"_ba
            << QString() << false << u"http://b.example/y"_s;
        // Under SameOrigin, a change of scheme alone counts as leaving the origin.
        QTest::newRow("staying home: http to https")
            << home << "GET"_ba << 301 << u"http://a.example/x"_s << "https://a.example/y"_ba
            << QString() << false << u"https://a.example/y"_s;
        QTest::newRow("staying home: default port named")
            << home << "GET"_ba << 302 << u"http://a.example/x"_s << "http://a.example:80/y"_ba
            << u"http://a.example:80/y"_s << true << QString();
    }
    // When follow() returns false, url() keeps the starting URL, and refused() names a target only
    // when a parsed location was refused. Credentials are checked only for rows that were
    // followed.
    void rules() {
        QFETCH(RedirectPolicy::Reach, reach);
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QString, from);
        QFETCH(QByteArray, location);
        QFETCH(QString, target);
        QFETCH(bool, credentials);
        QFETCH(QString, refused);
        RedirectPolicy policy(QUrl(from), method, reach);
        QCOMPARE(policy.follow(status, location), !target.isEmpty());
        QCOMPARE(policy.url(), target.isEmpty() ? QUrl(from) : QUrl(target));
        QCOMPARE(policy.refused(), refused.isEmpty() ? std::optional<QUrl>() : QUrl(refused));
        if (!target.isEmpty())
            QCOMPARE(policy.sendsCredentials(), credentials);
    }

    // One table for both clients. The first answer, at /files/old, has `status` and `location`
    // ("{self}" and "{other}" stand for this service and another one); /files/new answers 200
    // on both services.
    void follows_data() {
        QTest::addColumn<Client>("client");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location"); // empty: no Location header
        QTest::addColumn<bool>("followed");
        QTest::addColumn<int>("answered");     // the status of the answer taken; 0: no answer
        QTest::addColumn<int>("requests");     // sent to both services together
        QTest::addColumn<bool>("credentials"); // the followed request carries the login

        struct Case {
            const char* name;
            int status;
            QString location;
            bool followed;
            int answered;
            int requests;
            bool credentials;
            // Where the API client, which stays at the platform's origin, fails instead.
            bool leavesOrigin;
        };
        // In "too many hops", /files/old redirects to itself: one first request plus kMaxRedirects
        // followed hops, after which the last 302 is taken as the answer.
        const int most = RedirectPolicy::kMaxRedirects;
        // For "http to https", port 9 on loopback has no TLS service, so the one request goes
        // nowhere that answers, and answered is 0.
        const Case cases[] = {
            {"301", 301, u"/files/new"_s, true, 200, 2, true, false},
            {"302 with a query", 302, u"/files/new?from=old&name=%C3%A9"_s, true, 200, 2, true,
             false},
            {"303 relative to the path", 303, u"new"_s, true, 200, 2, true, false},
            {"307 to the same origin", 307, u"{self}/files/new"_s, true, 200, 2, true, false},
            {"308", 308, u"/files/new"_s, true, 200, 2, true, false},
            {"another origin", 302, u"{other}/files/new"_s, true, 200, 2, false, true},
            // Nothing speaks TLS on that port: the request is sent there and fails.
            {"http to https", 302, u"https://127.0.0.1:9/files/new"_s, true, 0, 1, false, true},
            {"305 is not followed", 305, u"/files/new"_s, false, 305, 1, false, false},
            {"300 is not followed", 300, u"/files/new"_s, false, 300, 1, false, false},
            {"no Location", 302, QString(), false, 302, 1, false, false},
            {"not http", 302, u"ftp://127.0.0.1/files/new"_s, false, 302, 1, false, false},
            {"too many hops", 302, u"/files/old"_s, true, 302, most + 1, true, false},
        };
        for (const Case& c : cases) {
            for (const Client client : {Client::Api, Client::Downloader}) {
                const char* who = client == Client::Api ? "api client" : "downloader";
                // The API client stays at the platform's origin, so the row expects a failure with
                // no answer, after the single request to /files/old.
                if (client == Client::Api && c.leavesOrigin) {
                    QTest::addRow("%s, %s", c.name, who)
                        << client << c.status << c.location << false << 0 << 1 << false;
                    continue;
                }
                QTest::addRow("%s, %s", c.name, who)
                    << client << c.status << c.location << c.followed << c.answered << c.requests
                    << c.credentials;
            }
        }
    }
    void follows() {
        QFETCH(Client, client);
        QFETCH(int, status);
        QFETCH(QString, location);
        QFETCH(bool, followed);
        QFETCH(int, answered);
        QFETCH(int, requests);
        QFETCH(bool, credentials);

        DevServer& self = env_->server();
        // A stored login makes the API client send Authorization, which lets the test see where
        // credentials travel.
        env_->storeLogin(self.seed().facilityUser.id);
        // Port numbers are known only once the servers run, so the placeholders are filled in per
        // row.
        location.replace(u"{self}"_s, env_->baseUrl()).replace(u"{other}"_s, other_->baseUrl());
        ScriptedAnswer redirect;
        redirect.status = status;
        redirect.contentType = "text/plain";
        redirect.body = "see elsewhere";
        // An empty location leaves the header out, which covers the "no Location" row.
        if (!location.isEmpty())
            redirect.headers = {{"Location", location.toUtf8()}};
        self.setScriptedAnswer(u"GET"_s, u"/files/old"_s, redirect);
        ScriptedAnswer moved;
        moved.contentType = "application/octet-stream";
        moved.body = kMovedBody;
        self.setScriptedAnswer(u"GET"_s, u"/files/new"_s, moved);
        other_->setScriptedAnswer(u"GET"_s, u"/files/new"_s, moved);

        const QUrl first(env_->baseUrl() + u"/files/old"_s);
        const Outcome outcome = call(client, first.toString(), first.path());

        // answered selects the check: 200 is the moved body, 0 is a transport failure, and any
        // other value is the redirect itself taken as the answer.
        if (answered == 200) {
            QCOMPARE(outcome.failure, QString());
            QCOMPARE(outcome.status, 200);
            QCOMPARE(outcome.body, kMovedBody);
        } else if (answered == 0) {
            // A failed call sets no status, so its class and text are the only things to check.
            QCOMPARE(outcome.failureType, QByteArray(typeid(TransportException).name()));
            // It failed where the redirect pointed, or because of where it pointed.
            QVERIFY2(outcome.failure.contains(location), qPrintable(outcome.failure));
        } else if (client == Client::Api) {
            // A redirect taken as the answer is no success and no known error.
            QCOMPARE(outcome.failureType, QByteArray(typeid(TovalinException).name()));
        } else {
            // The downloader reports an unfollowed redirect as a TransportException that names the
            // status.
            QCOMPARE(outcome.failureType, QByteArray(typeid(TransportException).name()));
            QVERIFY2(outcome.failure.contains(u"HTTP "_s + QString::number(answered)),
                     qPrintable(outcome.failure));
        }

        // Each server records only its own traffic, so the two logs together count every hop
        // wherever it went.
        const QList<RecordedRequest> sent = self.requests() + other_->requests();
        QCOMPARE(sent.size(), requests);
        QCOMPARE(sent.first().path, u"/files/old"_s);
        // Only the API client sends a login, and only where it was meant to go.
        QCOMPARE(sent.first().hasHeader("Authorization"), client == Client::Api);
        // The remaining checks look at the followed request, which exists only when a redirect was
        // followed and answered.
        if (!followed || answered == 0)
            return;
        // Resolving against the first URL turns "new" into /files/new and keeps an absolute
        // location as it is.
        const QUrl target = first.resolved(QUrl(location));
        // The port tells which service the hop went to, since both listen on 127.0.0.1.
        const QList<RecordedRequest> there =
            target.port() == other_->port() ? other_->requests() : self.requests();
        const RecordedRequest& next = there.last();
        QCOMPARE(next.method, u"GET"_s);
        QCOMPARE(next.path, target.path());
        // FullyEncoded keeps the percent-escapes, so the query must arrive byte for byte as the
        // Location wrote it.
        QCOMPARE(next.rawQuery, target.query(QUrl::FullyEncoded));
        QCOMPARE(next.hasHeader("Authorization"), client == Client::Api && credentials);
    }
};

// Builds a QCoreApplication without a GUI, which the network manager and the coroutine tasks need
// to run.
QTEST_GUILESS_MAIN(RedirectPolicyTest)
#include "redirect_policy_test.moc"
