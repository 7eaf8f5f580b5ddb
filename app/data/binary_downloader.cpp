#include "data/binary_downloader.h"

#include "data/http_get.h"
#include "data/network_byte_stream.h"

#include <QNetworkReply>

namespace {
HttpGetRequest fileRequest(const QString& url, qint64 offset, QByteArray validator) {
    HttpGetRequest request;
    request.url = QUrl(url);
    request.offset = offset;
    request.validator = std::move(validator);
    request.readBufferBytes = BinaryDownloader::kReadBufferBytes;
    request.pieceBytes = NetworkByteStream::kFilePieceBytes;
    request.asStored = true;
    return request;
}
} // namespace

QCoro::Task<BinaryResponse> BinaryDownloader::download(QString url) {
    return HttpGet::open(network_, fileRequest(url, 0, {}));
}

QCoro::Task<BinaryResponse> BinaryDownloader::downloadFrom(QString url, qint64 offset,
                                                           QByteArray validator) {
    return HttpGet::open(network_, fileRequest(url, offset, std::move(validator)));
}
