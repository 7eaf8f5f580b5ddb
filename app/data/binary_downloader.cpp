#include "data/binary_downloader.h"

#include "data/api/api_client.h"
#include "data/api/redirect_policy.h"
#include "data/network_byte_stream.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

QCoro::Task<BinaryResponse> BinaryDownloader::download(QString url) {
    // Packages may lie on another host (a content delivery network); a download sends no
    // credentials and no body to lose on the way.
    RedirectPolicy redirects(QUrl(url), "GET", RedirectPolicy::Reach::AnyOrigin);
    for (;;) {
        QNetworkRequest request(redirects.url());
        // Redirects are followed here, by the same rules as the platform service's.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // From here the stream owns the reply, also when this operation fails or is abandoned;
        // a redirect's answer is dropped, and with it its connection.
        auto stream = std::make_shared<NetworkByteStream>(ApiClient::network().get(request));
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

        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 contentLength = length.isValid() ? length.toLongLong() : 1;
        co_return BinaryResponse{contentLength, stream};
    }
}
