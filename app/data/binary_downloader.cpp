#include "data/binary_downloader.h"

#include "data/api/api_client.h"
#include "data/api/redirect_policy.h"
#include "data/network_byte_stream.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {
// The first byte of a "Content-Range: bytes FIRST-LAST/TOTAL" header; nullopt when malformed.
std::optional<qint64> rangeStart(const QByteArray& header) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+|\*)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 first = match.captured(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(first) : std::nullopt;
}

QCoro::Task<BinaryResponse> get(QString url, qint64 offset, QByteArray validator) {
    // Packages may lie on another host (a content delivery network); a download sends no
    // credentials and no body to lose on the way.
    RedirectPolicy redirects(QUrl(url), "GET", RedirectPolicy::Reach::AnyOrigin);
    for (;;) {
        QNetworkRequest request(redirects.url());
        // Redirects are followed here, by the same rules as the platform service's.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        if (offset > 0) {
            request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
            if (!validator.isEmpty())
                request.setRawHeader("If-Range", validator);
        }
        // The file as it lies on the server: its announced length and the offsets of a partial
        // answer then count the bytes that are written to disk.
        request.setRawHeader("Accept-Encoding", "identity");
        // From here the stream owns the reply, also when this operation fails or is abandoned;
        // a redirect's answer is dropped, and with it its connection.
        auto stream = std::make_shared<NetworkByteStream>(
            ApiClient::network().get(request), QString(), NetworkByteStream::kFilePieceBytes);
        // Bounds what waits in memory when the disk is slower than the network: the transfer
        // pauses until the reader has taken it.
        stream->reply()->setReadBufferSize(8 * 1024 * 1024);
        co_await stream->head();

        QNetworkReply* reply = stream->reply();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            throw stream->failure(reply->errorString());
        const int code = status.toInt();
        if (redirects.follow(code, reply->rawHeader("Location")))
            continue;
        if (code < 200 || code >= 300)
            throw stream->failure(u"the server answered HTTP " + QString::number(code));

        BinaryResponse response;
        response.bytes = stream;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        response.lengthKnown = length.isValid();
        response.contentLength = response.lengthKnown ? length.toLongLong() : 1;
        response.acceptsRanges =
            reply->rawHeader("Accept-Ranges").trimmed().toLower() == QByteArrayLiteral("bytes");
        response.validator = reply->rawHeader("ETag");
        if (response.validator.isEmpty())
            response.validator = reply->rawHeader("Last-Modified");
        if (code == 206) {
            // Only the rest that was asked for is of use; any other piece is a failure.
            const std::optional<qint64> first = rangeStart(reply->rawHeader("Content-Range"));
            if (offset <= 0 || first != offset)
                throw stream->failure(QStringLiteral("the server sent another part of the file"));
            response.offset = offset;
        }
        co_return response;
    }
}
} // namespace

QCoro::Task<BinaryResponse> BinaryDownloader::download(QString url) {
    return get(std::move(url), 0, {});
}

QCoro::Task<BinaryResponse> BinaryDownloader::downloadFrom(QString url, qint64 offset,
                                                           QByteArray validator) {
    return get(std::move(url), offset, std::move(validator));
}
