#include "data/binary_downloader.h"

#include "data/api/api_client.h"
#include "domain/exception/transport_exception.h"
#include "support/async.h"

#include <QCoroFuture>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>

namespace {

// The final answer's head is there (not that of a redirect being followed), or the reply ended.
bool headArrived(QNetworkReply* reply) {
    if (reply->isFinished())
        return true;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    const int code = status.toInt();
    return code < 300 || code >= 400 || !reply->hasRawHeader("Location");
}

QCoro::Task<void> waitForHead(QNetworkReply* reply) {
    while (!headArrived(reply)) {
        QObject scope; // ends the connections with this round
        auto arrived = std::make_shared<QPromise<void>>();
        arrived->start();
        const auto settle = [arrived] {
            if (!arrived->future().isFinished())
                arrived->finish();
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &scope, settle);
        QObject::connect(reply, &QNetworkReply::finished, &scope, settle);
        co_await arrived->future();
    }
}

QString failureText(QNetworkReply* reply, const QString& reason) {
    return u"Download of " + reply->url().toString(QUrl::RemoveQuery) + u" failed: " + reason;
}

class NetworkByteStream final : public ByteStream {
public:
    explicit NetworkByteStream(QNetworkReply* reply) : reply_(reply) {}
    ~NetworkByteStream() override { cancel(); }

    void listen(Listener listener) override {
        if (listening_ || !reply_)
            return;
        listening_ = true;
        listener_ = std::move(listener);
        QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { deliver(); });
        QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { deliver(); });
        // What arrived before the listener, and the end of a body already complete.
        QMetaObject::invokeMethod(
            reply_, [this] { deliver(); }, Qt::QueuedConnection);
    }

    void cancel() override {
        ended_ = true;
        listener_ = {};
        if (QNetworkReply* reply = reply_.data()) {
            reply_.clear();
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            reply->abort();
            // It may be in the middle of emitting a signal to us.
            reply->deleteLater();
        }
    }

private:
    void deliver() {
        if (ended_ || !reply_)
            return;
        const QByteArray chunk = reply_->readAll();
        if (!chunk.isEmpty() && listener_.onChunk)
            listener_.onChunk(chunk);
        // The listener may have cancelled.
        if (ended_ || !reply_ || !reply_->isFinished() || reply_->bytesAvailable() > 0)
            return;
        ended_ = true;
        Listener listener = std::move(listener_);
        listener_ = {};
        if (reply_->error() == QNetworkReply::NoError) {
            if (listener.onDone)
                listener.onDone();
            return;
        }
        const auto error =
            std::make_exception_ptr(TransportException(failureText(reply_, reply_->errorString())));
        if (listener.onError)
            listener.onError(error);
        else
            Async::reportFailure(error);
    }

    QPointer<QNetworkReply> reply_;
    Listener listener_;
    bool listening_ = false;
    bool ended_ = false;
};

} // namespace

QCoro::Task<BinaryResponse> BinaryDownloader::download(QString url) {
    QNetworkRequest request{QUrl(url)};
    auto* reply = ApiClient::network().get(request);
    // From here the stream owns the reply, also when this operation fails or is abandoned.
    auto stream = std::make_shared<NetworkByteStream>(reply);
    co_await waitForHead(reply);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw TransportException(failureText(reply, reply->errorString()));
    const int code = status.toInt();
    if (code < 200 || code >= 300)
        throw TransportException(
            failureText(reply, u"the server answered HTTP " + QString::number(code)));

    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 contentLength = length.isValid() ? length.toLongLong() : 1;
    co_return BinaryResponse{contentLength, stream};
}
