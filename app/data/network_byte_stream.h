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
    // `subject` names the request in failures ("Download of <url>" when empty).
    explicit NetworkByteStream(QNetworkReply* reply, QString subject = {});
    ~NetworkByteStream() override;
    NetworkByteStream(const NetworkByteStream&) = delete;
    NetworkByteStream& operator=(const NetworkByteStream&) = delete;

    // Completes once the answer's head has arrived, or the reply ended without one. The reply is
    // then there to read its status and headers; null after cancel().
    QCoro::Task<void> head();
    QNetworkReply* reply() const { return reply_.data(); }

    QCoro::Task<std::optional<QByteArray>> next() override;
    void cancel() override;

    // The failure of this download, with the reason.
    TransportException failure(const QString& reason) const;

private:
    // Completes after the reply's next signal, or after cancel().
    QCoro::Task<void> change();
    void wake();
    void release(bool abort);

    QPointer<QNetworkReply> reply_;
    QString subject_;
    std::shared_ptr<QPromise<void>> waiting_;
    qint64 delivered_ = 0;
    bool ended_ = false;
    std::exception_ptr failure_;
};
