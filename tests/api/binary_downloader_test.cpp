// The package downloader against the demo service and a raw loopback peer: announced size, the
// body delivered whole after a late listener, no login sent, failures before and during the body,
// cancelling.

#include "api_test_environment.h"

#include "data/binary_downloader.h"
#include "domain/exception/transport_exception.h"
#include "support/async.h"
#include "support/task_runner.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {
// What a listener received.
struct Received {
    QByteArray bytes;
    int chunks = 0;
    bool done = false;
    std::exception_ptr error;
    bool ended() const { return done || error; }
};

void listen(const BinaryResponse& response, const std::shared_ptr<Received>& into) {
    response.bytes->listen({[into](const QByteArray& chunk) {
                                into->bytes += chunk;
                                ++into->chunks;
                            },
                            [into] { into->done = true; },
                            [into](std::exception_ptr error) { into->error = error; }});
}

// A peer that answers every connection with `head` and `body` as raw bytes, then closes it.
class RawPeer : public QTcpServer {
public:
    RawPeer(QByteArray head, QByteArray body) : head_(std::move(head)), body_(std::move(body)) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(head_ + "\r\n" + body_);
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/file.zip").arg(serverPort()); }

private:
    QByteArray head_;
    QByteArray body_;
};
} // namespace

class BinaryDownloaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;

private slots:
    void init() { env_ = std::make_unique<ApiTestEnvironment>(); }
    void cleanup() {
        Async::setFailureHandler({});
        env_.reset();
    }

    // The whole package, in order, also when the listener comes after the body has arrived; the
    // stored login is not sent along.
    void downloadsAPackageWithItsSize() {
        env_->storeLogin(100);
        const QString url = env_->server().packageUrl(env_->server().seed().games.first().id);
        const BinaryResponse response = TestSupport::runTask(BinaryDownloader().download(url));
        QVERIFY(response.bytes);
        QVERIFY(response.contentLength > 0);

        QTest::qWait(300); // the body arrives meanwhile, unread
        auto received = std::make_shared<Received>();
        listen(response, received);
        QVERIFY(received->bytes.isEmpty()); // nothing during listen itself
        QTRY_VERIFY_WITH_TIMEOUT(received->ended(), 10000);
        QVERIFY(received->done);
        QCOMPARE(received->bytes.size(), response.contentLength);
        QVERIFY(received->bytes.startsWith("PK\x03\x04"));

        QNetworkAccessManager plain;
        std::unique_ptr<QNetworkReply> reference(plain.get(QNetworkRequest{QUrl(url)}));
        QTRY_VERIFY_WITH_TIMEOUT(reference->isFinished(), 10000);
        QCOMPARE(received->bytes, reference->readAll());

        const QString path = QUrl(url).path();
        const auto requests = env_->server().requests(QStringLiteral("GET"), path);
        QVERIFY(!requests.isEmpty());
        QVERIFY(!requests.first().hasHeader("Authorization"));
    }

    void answerWithoutLengthCountsAsOne() {
        RawPeer peer("HTTP/1.1 200 OK\r\nConnection: close\r\n", QByteArray(5000, 'x'));
        const BinaryResponse response =
            TestSupport::runTask(BinaryDownloader().download(peer.url()));
        QCOMPARE(response.contentLength, 1);
        auto received = std::make_shared<Received>();
        listen(response, received);
        QTRY_VERIFY_WITH_TIMEOUT(received->ended(), 10000);
        QVERIFY(received->done);
        QCOMPARE(received->bytes, QByteArray(5000, 'x'));
    }

    void failuresBeforeTheBody_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not found")
            << QStringLiteral("/packages/999999/none.zip") << QStringLiteral("HTTP 404");
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:9/file.zip")
                                 << QStringLiteral("refused");
    }
    void failuresBeforeTheBody() {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        if (url.startsWith(u'/'))
            url = env_->baseUrl() + url;
        try {
            TestSupport::runTask(BinaryDownloader().download(url));
            QFAIL("no failure");
        } catch (const TransportException& failure) {
            QVERIFY2(QString::fromStdString(failure.what()).contains(reason), failure.what());
        }
    }

    // A body cut short ends in a failure, not in a complete download; without an error handler
    // the failure goes to the central handler.
    void bodyCutShortFails() {
        RawPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n", QByteArray(1000, 'y'));
        const BinaryResponse first = TestSupport::runTask(BinaryDownloader().download(peer.url()));
        QCOMPARE(first.contentLength, 100000);
        auto received = std::make_shared<Received>();
        listen(first, received);
        QTRY_VERIFY_WITH_TIMEOUT(received->ended(), 10000);
        QVERIFY(!received->done);
        QVERIFY(received->error);

        std::exception_ptr reported;
        Async::setFailureHandler([&](std::exception_ptr error) { reported = error; });
        const BinaryResponse second = TestSupport::runTask(BinaryDownloader().download(peer.url()));
        bool chunkSeen = false;
        second.bytes->listen({[&](const QByteArray&) { chunkSeen = true; }, {}, {}});
        QTRY_VERIFY_WITH_TIMEOUT(reported, 10000);
        QVERIFY(chunkSeen);
        QVERIFY_THROWS_EXCEPTION(TransportException, std::rethrow_exception(reported));
    }

    // After cancel nothing more arrives, also from a chunk handler that cancels.
    void cancelStopsTheDelivery() {
        const QString url = env_->server().packageUrl(env_->server().seed().games.first().id);
        const BinaryResponse response = TestSupport::runTask(BinaryDownloader().download(url));
        int chunks = 0;
        bool ended = false;
        response.bytes->listen({[&](const QByteArray&) {
                                    ++chunks;
                                    response.bytes->cancel();
                                },
                                [&] { ended = true; }, [&](std::exception_ptr) { ended = true; }});
        QTRY_COMPARE_WITH_TIMEOUT(chunks, 1, 5000);
        QTest::qWait(300);
        QCOMPARE(chunks, 1);
        QVERIFY(!ended);
    }
};

QTEST_GUILESS_MAIN(BinaryDownloaderTest)
#include "binary_downloader_test.moc"
