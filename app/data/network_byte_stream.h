#pragma once

#include "domain/exception/transport_exception.h"
#include "domain/model/binary_response.h"

#include <QPointer>
#include <QPromise>
#include <QString>

#include <memory>

class QNetworkReply;

// The answer to one request (a package download, a call of the platform service): its head, then
// its body read chunk by chunk as it arrives. Owns the reply: cancel() and dropping the last
// reference abort the transfer.
class NetworkByteStream final : public ByteStream,
                                public std::enable_shared_from_this<NetworkByteStream> {
public:
    // The pieces for a reader that copies each one on to a file: small enough to be still in the
    // processor's cache for that copy, and to come from reused heap memory. The whole read buffer
    // at once (megabytes) was joined into freshly mapped pages and copied again from main memory.
    static constexpr qint64 kFilePieceBytes = 64 * 1024;

    // `subject` names the request in failures ("Download of <url>" when empty). `maxPieceBytes`
    // bounds what one next() hands out; 0 hands out all that has arrived, so that a reader that
    // keeps the whole body (an API answer) grows it in fewer, larger steps and peaks lower.
    explicit NetworkByteStream(QNetworkReply* reply, QString subject = {},
                               qint64 maxPieceBytes = 0);
    ~NetworkByteStream() override;
    NetworkByteStream(const NetworkByteStream&) = delete;
    NetworkByteStream& operator=(const NetworkByteStream&) = delete;

    // Completes once the answer's head has arrived, or the reply ended without one. The reply is
    // then there to read its status and headers; null after cancel().
    QCoro::Task<void> head();
    QNetworkReply* reply() const { return reply_.data(); }
    // Names the request in failures.
    const QString& subject() const { return subject_; }

    QCoro::Task<std::optional<QByteArray>> next() override;
    void cancel() override;

    // The failure of this download, with the reason and the status of an answer that was no
    // success.
    TransportException failure(const QString& reason,
                               std::optional<int> httpStatus = std::nullopt) const;

private:
    // Completes after the reply's next signal, or after cancel().
    QCoro::Task<void> change();
    void wake();
    void release(bool abort);

    QPointer<QNetworkReply> reply_;
    QString subject_;
    qint64 maxPieceBytes_ = 0;
    std::shared_ptr<QPromise<void>> waiting_;
    qint64 delivered_ = 0;
    bool ended_ = false;
    std::exception_ptr failure_;
};
