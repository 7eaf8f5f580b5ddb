// The package downloader against the demo service and a raw loopback peer: announced size, the
// body read whole by a late reader and in small pieces, no login sent, failures before and during
// the body, a failure of the reader's own work, cancelling.

#include "api_test_environment.h"

#include "data/api/api_client.h"
#include "data/binary_downloader.h"
#include "data/file_download.h"
#include "data/network_byte_stream.h"
#include "domain/exception/file_system_exception.h"
#include "domain/exception/insufficient_space_exception.h"
#include "domain/exception/transport_exception.h"
#include "support/task_runner.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// What a reader got: the bytes in order, how many chunks, and the failure that ended the body.
struct Received {
    QByteArray bytes;
    int chunks = 0;
    std::exception_ptr failure;
};

// Reads the body to its end or its failure; `onChunk` runs after each chunk, in the reader.
QCoro::Task<Received> readBody(std::shared_ptr<ByteStream> bytes,
                               std::function<void(const Received&)> onChunk = {}) {
    Received received;
    try {
        while (const std::optional<QByteArray> chunk = co_await bytes->next()) {
            received.bytes += *chunk;
            ++received.chunks;
            if (onChunk)
                onChunk(received);
        }
    } catch (const TransportException&) {
        received.failure = std::current_exception();
    }
    co_return received;
}

// Writes the body to `path` as the package download does; a failed write ends the download.
QCoro::Task<qint64> writeBody(BinaryResponse response, QString path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileSystemException(FileSystemException::Kind::General, u"open"_s, path,
                                  file.errorString());
    qint64 written = 0;
    while (const std::optional<QByteArray> chunk = co_await response.bytes->next()) {
        if (file.write(*chunk) != chunk->size())
            throw FileSystemException(FileSystemException::Kind::General, u"write"_s, path,
                                      file.errorString());
        written += chunk->size();
    }
    co_return written;
}

// The body as a plain client gets it.
QByteArray reference(const QString& url) {
    QNetworkAccessManager plain;
    std::unique_ptr<QNetworkReply> reply(plain.get(QNetworkRequest{QUrl(url)}));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return reply->readAll();
}

// The downloads under way in the program's HTTP client.
QList<QNetworkReply*> openReplies() {
    return ApiClient::network().findChildren<QNetworkReply*>();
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

    QString packageUrl() const {
        return env_->server().packageUrl(env_->server().seed().games.first().id);
    }
    // A package that takes a while to arrive, so that its transfer is still running when the
    // test acts.
    QString slowPackageUrl() {
        DevScenario scenario;
        scenario.slowDownloadBytesPerSecond = 100000;
        env_->server().setScenario(scenario);
        return packageUrl() + u"?size=3000000"_s;
    }

private slots:
    void init() { env_ = std::make_unique<ApiTestEnvironment>(); }
    void cleanup() { env_.reset(); }

    // The whole package, in order, also when the reader comes after the body has arrived; the
    // stored login is not sent along.
    void downloadsAPackageWithItsSize() {
        env_->storeLogin(100);
        const QString url = packageUrl();
        const BinaryResponse response =
            TestSupport::runTask(BinaryDownloader(ApiClient::network()).download(url));
        QVERIFY(response.bytes);
        QVERIFY(response.contentLength.value_or(0) > 0);

        QTest::qWait(300); // the body arrives meanwhile, unread
        const Received received = TestSupport::runTask(readBody(response.bytes));
        QVERIFY(!received.failure);
        QCOMPARE(std::optional<qint64>(received.bytes.size()), response.contentLength);
        QVERIFY(received.bytes.startsWith("PK\x03\x04"));
        QCOMPARE(received.bytes, reference(url));
        // The end stays the end.
        QCOMPARE(TestSupport::runTask(response.bytes->next()), std::nullopt);

        const QString path = QUrl(url).path();
        const auto requests = env_->server().requests(QStringLiteral("GET"), path);
        QVERIFY(!requests.isEmpty());
        QVERIFY(!requests.first().hasHeader("Authorization"));
    }

    // A body that waited in the read buffer still comes in small pieces, whole and in order: the
    // reader copies each piece on, and a piece of megabytes is copied from main memory.
    void bodyWaitingUnreadComesInSmallPieces() {
        const QString url = packageUrl() + u"?size=4000000"_s;
        const BinaryResponse response =
            TestSupport::runTask(BinaryDownloader(ApiClient::network()).download(url));
        QTRY_VERIFY(!openReplies().isEmpty() && openReplies().first()->bytesAvailable() >
                                                    4 * NetworkByteStream::kFilePieceBytes);

        qsizetype largest = 0;
        const auto measure = [&largest, before = qsizetype(0)](const Received& so) mutable {
            largest = std::max(largest, so.bytes.size() - before);
            before = so.bytes.size();
        };
        const Received received = TestSupport::runTask(readBody(response.bytes, measure));
        QVERIFY(!received.failure);
        QCOMPARE(std::optional<qint64>(received.bytes.size()), response.contentLength);
        QCOMPARE(received.bytes, reference(url));
        QVERIFY2(largest <= NetworkByteStream::kFilePieceBytes,
                 qPrintable(u"a piece of %1 bytes"_s.arg(largest)));
    }

    void answerWithoutLengthHasNone_data() {
        QTest::addColumn<bool>("chunked"); // else ended by closing the connection
        QTest::newRow("closed connection") << false;
        QTest::newRow("chunked") << true;
    }
    void answerWithoutLengthHasNone() {
        QFETCH(bool, chunked);
        RawPeer peer("HTTP/1.1 200 OK\r\nConnection: close\r\n", QByteArray(5000, 'x'));
        DevScenario scenario;
        scenario.noContentLength = true;
        env_->server().setScenario(scenario);
        const QString url = chunked ? packageUrl() : peer.url();

        const BinaryResponse response =
            TestSupport::runTask(BinaryDownloader(ApiClient::network()).download(url));
        QCOMPARE(response.contentLength, std::nullopt);
        const Received received = TestSupport::runTask(readBody(response.bytes));
        QVERIFY(!received.failure);
        QVERIFY(received.bytes.size() > 1000);
        QCOMPARE(received.bytes, reference(url));
    }

    // A failure names the reason and carries the status of an answer that was no success; the
    // URL it names has no query (which may hold a signature) and no user info.
    void failuresBeforeTheBody_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("status"); // -1: no answer
        QTest::newRow("not found")
            << QStringLiteral("/packages/999999/none.zip") << QStringLiteral("HTTP 404") << 404;
        QTest::newRow("not found, signed URL")
            << QStringLiteral("/packages/999999/none.zip?signature=secret")
            << QStringLiteral("HTTP 404") << 404;
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:9/file.zip")
                                 << QStringLiteral("refused") << -1;
        QTest::newRow("refused, user info")
            << QStringLiteral("http://someone:secret@127.0.0.1:9/file.zip?key=secret")
            << QStringLiteral("refused") << -1;
    }
    void failuresBeforeTheBody() {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        QFETCH(int, status);
        if (url.startsWith(u'/'))
            url = env_->baseUrl() + url;
        // The request path needs no more than a network manager of its own.
        QNetworkAccessManager network;
        try {
            TestSupport::runTask(BinaryDownloader(network).download(url));
            QFAIL("no failure");
        } catch (const TransportException& failure) {
            const QString text = QString::fromStdString(failure.what());
            QVERIFY2(text.contains(reason), failure.what());
            QVERIFY2(!text.contains(u"secret"_s), failure.what());
            QCOMPARE(failure.httpStatus(), status < 0 ? std::nullopt : std::optional<int>(status));
        }
    }

    // A download that stalls (nothing for a while, or a trickle) fails its try; it is tried again
    // as a cut-off one is, then given up.
    void stalledDownloadsFail_data() {
        QTest::addColumn<int>("byteEveryMs");
        QTest::newRow("silence") << 1500;
        QTest::newRow("trickle") << 20;
    }
    void stalledDownloadsFail() {
        QFETCH(int, byteEveryMs);
        FileDownload::setRetryPauseForTesting(std::chrono::milliseconds(20));
        BinaryDownloader::setSilenceLimitForTesting(std::chrono::milliseconds(400));
        FileDownload::setSlowWindowForTesting(std::chrono::milliseconds(400));
        ScriptedAnswer slow;
        slow.contentType = "application/zip";
        slow.body = QByteArray(4000, 's');
        slow.trickle = std::chrono::milliseconds(byteEveryMs);
        const QString path = u"/stalled.zip"_s;
        env_->server().setScriptedAnswer(u"GET"_s, path, slow);
        QTemporaryDir folder;
        FileDownload download(std::make_shared<BinaryDownloader>(ApiClient::network()),
                              env_->baseUrl() + path, folder.filePath(u"package.zip"_s));
        bool failed = false;
        try {
            TestSupport::runTask(download.open());
            TestSupport::runTask(download.finish());
        } catch (const TransportException&) {
            failed = true;
        }
        FileDownload::setRetryPauseForTesting(std::nullopt);
        BinaryDownloader::setSilenceLimitForTesting(std::nullopt);
        FileDownload::setSlowWindowForTesting(std::nullopt);
        QVERIFY(failed);
        QCOMPARE(env_->server().requests(u"GET"_s, path).size(), 1 + FileDownload::kRetries);
        QVERIFY(!QFile::exists(download.partPath()));
    }

    // A body without a length and without an end stops at its ceiling (or at half the free space,
    // whichever is less) with the space failure, and leaves nothing behind.
    void endlessBodyStopsAtItsCeiling() {
        ScriptedAnswer endless;
        endless.contentType = "application/zip";
        endless.body = QByteArray(4096, 'z');
        endless.endless = true;
        const QString path = u"/endless.zip"_s;
        env_->server().setScriptedAnswer(u"GET"_s, path, endless);
        QTemporaryDir folder;
        const QString target = folder.filePath(u"package.zip"_s);
        FileDownload download(std::make_shared<BinaryDownloader>(ApiClient::network()),
                              env_->baseUrl() + path, target, 100'000);
        TestSupport::runTask(download.open());
        QCOMPARE(download.total(), std::nullopt);
        try {
            TestSupport::runTask(download.finish());
            QFAIL("no failure");
        } catch (const InsufficientSpaceException&) {
        }
        QVERIFY(download.received() > 100'000 && download.received() < 1'000'000);
        QVERIFY(!QFile::exists(target) && !QFile::exists(download.partPath()));
    }

    // A download cut off in the middle is tried again, but not after the server has refused the
    // file (gone, forbidden): one try, no pauses.
    void refusalIsNotTriedAgain() {
        FileDownload::setRetryPauseForTesting(std::chrono::milliseconds(50));
        env_->server().setScenario(DevScenario{}.patched(
            {{"drop_download", {{"after", 100}, {"once", false}}}, {"ignore_ranges", true}}));
        const QString url = packageUrl();
        const QString path = QUrl(url).path();
        QTemporaryDir folder;
        FileDownload download(std::make_shared<BinaryDownloader>(ApiClient::network()), url,
                              folder.filePath(u"package.zip"_s));
        TestSupport::runTask(download.open());
        env_->server().setScriptedAnswer(u"GET"_s, path, ScriptedAnswer::error(404, "NOT_FOUND"));
        try {
            TestSupport::runTask(download.finish());
            QFAIL("no failure");
        } catch (const TransportException& failure) {
            QCOMPARE(failure.httpStatus(), std::optional<int>(404));
        }
        QCOMPARE(env_->server().requests(u"GET"_s, path).size(), 2);
        FileDownload::setRetryPauseForTesting(std::nullopt);
    }

    // A body cut short ends in a failure, not in a complete download: a late reader gets what
    // arrived, then the failure, and so does every later call.
    void bodyCutShortFails() {
        RawPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n", QByteArray(1000, 'y'));
        const BinaryResponse response =
            TestSupport::runTask(BinaryDownloader(ApiClient::network()).download(peer.url()));
        QCOMPARE(response.contentLength, std::optional<qint64>(100000));
        QTest::qWait(300);
        const Received received = TestSupport::runTask(readBody(response.bytes));
        QCOMPARE(received.bytes, QByteArray(1000, 'y'));
        QVERIFY(received.failure);
        QVERIFY_THROWS_EXCEPTION(TransportException, TestSupport::runTask(response.bytes->next()));
    }

    // The service goes away while the reader waits for more: the waiting reader gets the
    // failure, never an end. The network layer now and then ends such a reply without an error,
    // so this runs a few rounds.
    void transferBrokenMidBody() {
        DevScenario slow;
        slow.slowDownloadBytesPerSecond = 100000;
        for (int round = 0; round < 20; ++round) {
            DevServer server(slow);
            server.start();
            const QString url =
                server.packageUrl(server.seed().games.first().id) + u"?size=3000000"_s;
            const BinaryResponse response =
                TestSupport::runTask(BinaryDownloader(ApiClient::network()).download(url));
            const Received received = TestSupport::runTask(readBody(response.bytes, [&](auto&) {
                if (server.isRunning())
                    server.stop();
            }));
            QVERIFY(received.chunks >= 1);
            QVERIFY(received.bytes.size() < *response.contentLength);
            QVERIFY2(received.failure, qPrintable(u"round "_s + QString::number(round)));
            try {
                std::rethrow_exception(received.failure);
            } catch (const TransportException& failure) {
                QVERIFY2(QString::fromUtf8(failure.what()).contains(QUrl(url).path()),
                         failure.what());
            }
        }
    }

    // A write that fails in the middle of the body is an ordinary failure of the reader: it
    // reaches whoever awaits the reader, and the transfer ends with the reader.
    void failedWriteEndsTheDownload() {
        BinaryResponse response =
            TestSupport::runTask(BinaryDownloader(ApiClient::network()).download(slowPackageUrl()));
        const auto replies = openReplies();
        QCOMPARE(replies.size(), 1);
        const QPointer<QNetworkReply> reply = replies.first();
        QVERIFY(!reply->isFinished());
        QSignalSpy failures(reply.data(), &QNetworkReply::errorOccurred);

        // A device without space left: the first write fails.
        QVERIFY_THROWS_EXCEPTION(FileSystemException, TestSupport::runTask(writeBody(
                                                          std::move(response), u"/dev/full"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(reply.isNull(), 5000);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().value<QNetworkReply::NetworkError>(),
                 QNetworkReply::OperationCanceledError);
    }

    // cancel() ends the transfer: between two reads and while the reader waits for more.
    void cancelStopsTheTransfer_data() {
        QTest::addColumn<bool>("whileWaiting");
        QTest::newRow("between reads") << false;
        QTest::newRow("while waiting") << true;
    }
    void cancelStopsTheTransfer() {
        QFETCH(bool, whileWaiting);
        const BinaryResponse response =
            TestSupport::runTask(BinaryDownloader(ApiClient::network()).download(slowPackageUrl()));
        const auto replies = openReplies();
        QCOMPARE(replies.size(), 1);
        const QPointer<QNetworkReply> reply = replies.first();
        const std::shared_ptr<ByteStream> bytes = response.bytes;
        const Received received = TestSupport::runTask(readBody(bytes, [=](const Received&) {
            if (whileWaiting)
                QTimer::singleShot(0, [bytes] { bytes->cancel(); });
            else
                bytes->cancel();
        }));
        QVERIFY(whileWaiting ? received.chunks >= 1 : received.chunks == 1);
        QVERIFY(received.bytes.size() < *response.contentLength);
        QVERIFY(received.failure);
        QTRY_VERIFY_WITH_TIMEOUT(reply.isNull(), 5000);
    }
};

QTEST_GUILESS_MAIN(BinaryDownloaderTest)
#include "binary_downloader_test.moc"
