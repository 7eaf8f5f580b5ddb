#include "data/api/api_client.h"

#include "data/api/api_interceptors.h"
#include "data/app_context.h"
#include "data/logger/logger.h"
#include "domain/exception/transport_exception.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <memory>
#include <optional>

namespace {

QByteArray queryText(const Json& value) {
    if (value.is_boolean())
        return value.get<bool>() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    if (value.is_string())
        return QByteArray::fromStdString(value.get<std::string>());
    return QByteArray::fromStdString(value.dump());
}

void appendPair(QByteArray& query, const std::string& key, const QByteArray& value) {
    if (!query.isEmpty())
        query += '&';
    query += QByteArray::fromStdString(key).toPercentEncoding();
    query += '=';
    query += value.toPercentEncoding();
}

// The body's charset: UTF-8 for the JSON types, else the named one, else Latin-1.
QString decodeText(const QByteArray& contentType, const QByteArray& bytes) {
    const QByteArray type = contentType.trimmed().toLower();
    if (type == "application/json" || type == "application/vnd.api+json")
        return QString::fromUtf8(bytes);
    const auto parameters = type.split(';');
    for (const QByteArray& parameter : parameters) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.startsWith("charset="))
            continue;
        QByteArray name = trimmed.mid(8);
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromLatin1(bytes);
}

// Where a redirect answer points, when it is one that is followed: a valid http(s) URL that does
// not fall back from https to http.
std::optional<QUrl> redirectTarget(const QUrl& from, int status, const QByteArray& location) {
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect || location.isEmpty())
        return std::nullopt;
    const QUrl target = from.resolved(QUrl::fromEncoded(location));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    if (from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme == u"http")
        return std::nullopt;
    return target;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

int& timeoutOverrideMs() {
    static int ms = 0;
    return ms;
}

} // namespace

void ApiClient::setRequestTimeoutForTesting(int ms) {
    timeoutOverrideMs() = ms > 0 ? ms : 0;
}

int ApiClient::requestTimeoutMs() {
    return timeoutOverrideMs() > 0 ? timeoutOverrideMs() : kRequestTimeoutMs;
}

ApiClient::ApiClient(QUrl baseUrl) : baseUrl_(std::move(baseUrl)) {}

QNetworkAccessManager& ApiClient::network() {
    static QNetworkAccessManager* manager = [] {
        auto* created = new QNetworkAccessManager;
        created->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        created->setTransferTimeout(kRequestTimeoutMs);
        return created;
    }();
    return *manager;
}

QByteArray ApiClient::encodeQuery(const Json& query) {
    QByteArray encoded;
    if (!query.is_object())
        return encoded;
    for (const auto& [key, value] : query.items()) {
        if (value.is_null())
            continue;
        if (!value.is_array()) {
            appendPair(encoded, key, queryText(value));
            continue;
        }
        for (const Json& element : value) {
            if (element.is_null())
                continue;
            const QByteArray text = queryText(element);
            if (!text.isEmpty())
                appendPair(encoded, key, text);
        }
    }
    return encoded;
}

QUrl ApiClient::requestUrl(const QUrl& baseUrl, const QString& path,
                           const std::optional<Json>& query) {
    QUrl url = baseUrl;
    QString basePath = baseUrl.path();
    if (basePath.isEmpty()) {
        url.setPath(path);
    } else {
        while (basePath.endsWith(u'/'))
            basePath.chop(1);
        QString relative = path;
        while (relative.startsWith(u'/'))
            relative.remove(0, 1);
        url.setPath(basePath + u'/' + relative);
    }
    if (query) {
        const QByteArray encoded = encodeQuery(*query);
        url.setQuery(encoded.isEmpty() ? QString() : QString::fromLatin1(encoded),
                     QUrl::StrictMode);
    } else {
        url.setQuery(QString());
    }
    return url;
}

ApiResponse ApiClient::decode(int status, HeaderList headers, const QByteArray& bytes) {
    ApiResponse response;
    response.status = status;
    response.headers = std::move(headers);
    const QByteArray contentType = response.header("content-type").value_or(QByteArray());
    response.text = decodeText(contentType, bytes);
    if (!response.text.isEmpty()) {
        Json parsed = Json::parse(response.text.toStdString(), nullptr, false);
        if (!parsed.is_discarded()) {
            response.json = std::move(parsed);
        } else if (contentType.contains("json")) {
            log().info(QStringLiteral("The response body is not valid JSON; it is kept as text."));
        }
    }
    return response;
}

QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request) const {
    QUrl url = requestUrl(baseUrl_, request.path, request.query);
    QByteArray method = request.method;
    std::optional<QByteArray> payload;
    if (request.body)
        payload = QByteArray::fromStdString(request.body->dump());

    const AuthPtr auth = co_await AppContext::auth();
    request.headers = co_await ApiInterceptors::requestHeaders(auth);

    const int timeoutMs = requestTimeoutMs();
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest networkRequest(url);
        for (const auto& [name, value] : std::as_const(request.headers)) {
            if (name == "Content-Type" && payload)
                networkRequest.setRawHeader(name, value + "; charset=utf-8");
            else
                networkRequest.setRawHeader(name, value);
        }
        // Qt's own redirect handling drops the connection in the middle of the redirect's body:
        // it then sometimes sends the original request a second time (a POST too), and a
        // compressed body crashed its decoder. Redirects are followed here instead, after the
        // whole answer has been read.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);
        networkRequest.setTransferTimeout(timeoutMs);

        std::unique_ptr<QNetworkReply> reply(
            payload ? network().sendCustomRequest(networkRequest, method, *payload)
                    : network().sendCustomRequest(networkRequest, method));
        co_await qCoro(reply.get()).waitForFinished();

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                                  reply->error() == QNetworkReply::TimeoutError;
            const QString reason = timedOut
                                       ? QStringLiteral("no answer within %1 ms").arg(timeoutMs)
                                       : reply->errorString();
            throw TransportException(u"Request " + QString::fromLatin1(method) + u' ' +
                                     url.toString(QUrl::RemoveQuery) + u" failed: " + reason);
        }
        const QByteArray body = reply->readAll();

        if (redirects < kMaxRedirects) {
            if (auto target = redirectTarget(url, status.toInt(), reply->rawHeader("Location"))) {
                // 303, and 301/302 after anything but a GET, continue as a GET without body,
                // as browsers do; 307 and 308 repeat the request as it was.
                const int code = status.toInt();
                if (code == 303 ||
                    ((code == 301 || code == 302) && method != "GET" && method != "HEAD")) {
                    method = "GET";
                    payload.reset();
                }
                // The login goes only where it was meant to go.
                if (!sameOrigin(url, *target))
                    request.headers.removeIf([](const auto& header) {
                        return header.first.compare("Authorization", Qt::CaseInsensitive) == 0;
                    });
                url = *target;
                continue;
            }
        }

        HeaderList headers;
        const auto rawHeaders = reply->rawHeaderPairs();
        for (const auto& [name, value] : rawHeaders)
            headers.append({name.toLower(), value});
        const ApiResponse response = decode(status.toInt(), std::move(headers), body);
        co_await ApiInterceptors::handleResponse(response, auth);
        co_return response;
    }
}
