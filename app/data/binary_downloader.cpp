#include "data/binary_downloader.h"

#include "data/api/api_client.h"
#include "data/network_byte_stream.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

QCoro::Task<BinaryResponse> BinaryDownloader::download(QString url) {
    QNetworkRequest request{QUrl(url)};
    // From here the stream owns the reply, also when this operation fails or is abandoned.
    auto stream = std::make_shared<NetworkByteStream>(ApiClient::network().get(request));
    co_await stream->head();

    QNetworkReply* reply = stream->reply();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw stream->failure(reply->errorString());
    const int code = status.toInt();
    if (code < 200 || code >= 300)
        throw stream->failure(u"the server answered HTTP " + QString::number(code));

    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 contentLength = length.isValid() ? length.toLongLong() : 1;
    co_return BinaryResponse{contentLength, stream};
}
