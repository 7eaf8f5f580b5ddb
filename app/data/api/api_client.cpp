#include "data/api/api_client.h"

#include "data/api/api_interceptors.h"
#include "data/api/redirect_policy.h"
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

// Whether the arrays and objects of `text` nest deeper than `limit`, brackets inside strings
// aside. Looked at before parsing, so no deep value ever exists to be copied or printed.
bool nestsDeeperThan(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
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
        // Every caller follows redirects itself, by RedirectPolicy: none gets Qt's other rules.
        created->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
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
        const std::string utf8 = response.text.toStdString();
        if (nestsDeeperThan(utf8, kMaxJsonDepth)) {
            log().info(QStringLiteral("The response body nests deeper than %1 levels; it is kept "
                                      "as text.")
                           .arg(kMaxJsonDepth));
            return response;
        }
        Json parsed = Json::parse(utf8, nullptr, false);
        if (!parsed.is_discarded()) {
            response.json = std::move(parsed);
        } else if (contentType.contains("json")) {
            log().info(QStringLiteral("The response body is not valid JSON; it is kept as text."));
        }
    }
    return response;
}

QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request) const {
    RedirectPolicy redirects(requestUrl(baseUrl_, request.path, request.query), request.method);
    std::optional<QByteArray> payload;
    if (request.body)
        payload = QByteArray::fromStdString(request.body->dump());

    const AuthPtr auth = co_await AppContext::auth();
    request.headers = co_await ApiInterceptors::requestHeaders(auth);

    const int timeoutMs = requestTimeoutMs();
    for (;;) {
        const QUrl url = redirects.url();
        const QByteArray method = redirects.method();
        if (!redirects.sendsBody())
            payload.reset();
        QNetworkRequest networkRequest(url);
        for (const auto& [name, value] : std::as_const(request.headers)) {
            // The login goes only where it was meant to go.
            if (!redirects.sendsCredentials() &&
                name.compare("Authorization", Qt::CaseInsensitive) == 0)
                continue;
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
        if (redirects.follow(status.toInt(), reply->rawHeader("Location")))
            continue;

        HeaderList headers;
        const auto rawHeaders = reply->rawHeaderPairs();
        for (const auto& [name, value] : rawHeaders)
            headers.append({name.toLower(), value});
        const ApiResponse response = decode(status.toInt(), std::move(headers), body);
        co_await ApiInterceptors::handleResponse(response, auth);
        co_return response;
    }
}
