#include "data/network_byte_stream.h"

#include "data/network_proxy.h"
#include "domain/exception/proxy_exception.h"

#include <QCoroFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace {
// The reply's failure in words. A transfer time-out aborts the reply like a cancel would; nothing
// else aborts a reply this stream still holds.
QString reasonOf(const QNetworkReply& reply) {
    const auto error = reply.error();
    if (error != QNetworkReply::OperationCanceledError && error != QNetworkReply::TimeoutError)
        return reply.errorString();
    int timeoutMs = reply.request().transferTimeout();
    if (timeoutMs <= 0 && reply.manager())
        timeoutMs = reply.manager()->transferTimeout();
    return QStringLiteral("nothing arrived for %1 ms").arg(timeoutMs);
}

// Whether the transfer itself failed. An error status (4xx, 5xx) sets the reply's error as well,
// to the class of that status, yet its answer came whole.
bool failedInTransfer(const QNetworkReply& reply) {
    const auto error = reply.error();
    if (error == QNetworkReply::NoError)
        return false;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 400)
        return true;
    const bool contentError = error >= QNetworkReply::ContentAccessDenied &&
                              error <= QNetworkReply::UnknownContentError &&
                              error != QNetworkReply::ContentReSendError;
    const bool serverError =
        error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
    return !contentError && !serverError && error != QNetworkReply::ProtocolInvalidOperationError;
}
} // namespace

NetworkByteStream::NetworkByteStream(QNetworkReply* reply, QString subject, qint64 maxPieceBytes)
    : reply_(reply),
      subject_(subject.isEmpty() ? u"Download of " + reply->url().toString(QUrl::RemoveQuery |
                                                                           QUrl::RemoveUserInfo)
                                 : std::move(subject)),
      maxPieceBytes_(maxPieceBytes) {
    // Only wakes the reader: what changed is read when it runs, outside the reply's signals.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { wake(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { wake(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this] { wake(); });
}

NetworkByteStream::~NetworkByteStream() {
    release(true);
}

QCoro::Task<void> NetworkByteStream::head() {
    auto self = shared_from_this();
    while (reply_ && !reply_->isFinished() &&
           !reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        co_await change();
}

QCoro::Task<std::optional<QByteArray>> NetworkByteStream::next() {
    auto self = shared_from_this();
    for (;;) {
        if (failure_)
            std::rethrow_exception(failure_);
        if (ended_)
            co_return std::nullopt;
        if (!reply_) {
            failure_ = std::make_exception_ptr(failure(QStringLiteral("cancelled")));
            continue;
        }
        // What arrived before a failure is delivered first.
        if (reply_->bytesAvailable() > 0) {
            QByteArray chunk =
                maxPieceBytes_ > 0
                    ? reply_->read(std::min(reply_->bytesAvailable(), maxPieceBytes_))
                    : reply_->readAll();
            delivered_ += chunk.size();
            co_return chunk;
        }
        if (reply_->isFinished()) {
            const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
            if (failedInTransfer(*reply_)) {
                auto atProxy = NetworkProxy::failureOf(*reply_, subject_, false);
                failure_ = atProxy ? std::make_exception_ptr(std::move(*atProxy))
                                   : std::make_exception_ptr(failure(reasonOf(*reply_)));
            } else if (length.isValid() && length.toLongLong() != delivered_) {
                // The network layer sometimes ends a reply whose connection closed in the middle
                // of the body without an error. (A body it decompresses has no length here.)
                failure_ = std::make_exception_ptr(
                    failure(QStringLiteral("the body ended after %1 of %2 bytes")
                                .arg(delivered_)
                                .arg(length.toLongLong())));
            } else {
                ended_ = true;
            }
            release(false);
            continue;
        }
        co_await change();
    }
}

void NetworkByteStream::cancel() {
    release(true);
    // A reader waiting for the next chunk learns that there is none.
    wake();
}

TransportException NetworkByteStream::failure(const QString& reason,
                                              std::optional<int> httpStatus) const {
    return TransportException(subject_ + u" failed: " + reason, httpStatus);
}

QCoro::Task<void> NetworkByteStream::change() {
    if (!waiting_) {
        waiting_ = std::make_shared<QPromise<void>>();
        waiting_->start();
    }
    co_await waiting_->future();
}

void NetworkByteStream::wake() {
    if (const auto waiting = std::exchange(waiting_, nullptr))
        waiting->finish();
}

void NetworkByteStream::release(bool abort) {
    QNetworkReply* reply = reply_.data();
    if (!reply)
        return;
    reply_.clear();
    QObject::disconnect(reply, nullptr, reply, nullptr);
    if (abort)
        reply->abort();
    // It may be in the middle of emitting a signal.
    reply->deleteLater();
}
