/*
 * Turns a URL into an HttpGetRequest with a fixed read buffer, piece size and stall limit, and
 * hands it to HttpGet::open on the shared network manager. For a resumed download, the offset and
 * validator go into the request as well.
 */
#include "data/binary_downloader.h"

#include "data/http_get.h"
#include "data/network_byte_stream.h"

#include <QNetworkReply>

namespace {
std::optional<std::chrono::milliseconds>& silenceOverride() {
    static std::optional<std::chrono::milliseconds> limit;
    return limit;
}

HttpGetRequest fileRequest(const QString& url, qint64 offset, QByteArray validator) {
    HttpGetRequest request;
    request.url = QUrl(url);
    request.offset = offset;
    request.validator = std::move(validator);
    request.readBufferBytes = BinaryDownloader::kReadBufferBytes;
    request.pieceBytes = NetworkByteStream::kFilePieceBytes;
    request.asStored = true;
    // A limit set for tests wins; otherwise the 30-second kSilenceLimit applies, read when each
    // request is built.
    request.silenceLimit = silenceOverride().value_or(BinaryDownloader::kSilenceLimit);
    return request;
}
} // namespace

void BinaryDownloader::setSilenceLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
    silenceOverride() = limit;
}

QCoro::Task<BinaryResponse> BinaryDownloader::download(QString url) {
    // Offset 0 with an empty validator asks for the whole file.
    return HttpGet::open(network_, fileRequest(url, 0, {}));
}

QCoro::Task<BinaryResponse> BinaryDownloader::downloadFrom(QString url, qint64 offset,
                                                           QByteArray validator) {
    return HttpGet::open(network_, fileRequest(url, offset, std::move(validator)));
}
