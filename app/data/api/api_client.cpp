#include "data/api/api_client.h"

#include "data/api/api_interceptors.h"
#include "data/logger/logger.h"
#include "domain/exception/transport_exception.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <memory>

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

} // namespace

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
    const QUrl url = requestUrl(baseUrl_, request.path, request.query);
    QByteArray payload;
    if (request.body)
        payload = QByteArray::fromStdString(request.body->dump());

    request.headers = co_await ApiInterceptors::requestHeaders();

    QNetworkRequest networkRequest(url);
    for (const auto& [name, value] : std::as_const(request.headers)) {
        if (name == "Content-Type" && request.body)
            networkRequest.setRawHeader(name, value + "; charset=utf-8");
        else
            networkRequest.setRawHeader(name, value);
    }
    networkRequest.setTransferTimeout(kRequestTimeoutMs);

    std::unique_ptr<QNetworkReply> reply(
        request.body ? network().sendCustomRequest(networkRequest, request.method, payload)
                     : network().sendCustomRequest(networkRequest, request.method));
    co_await qCoro(reply.get()).waitForFinished();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                              reply->error() == QNetworkReply::TimeoutError;
        const QString reason = timedOut
                                   ? QStringLiteral("no answer within %1 s").arg(kRequestTimeoutMs / 1000)
                                   : reply->errorString();
        throw TransportException(u"Request " + QString::fromLatin1(request.method) + u' ' +
                                 url.toString(QUrl::RemoveQuery) + u" failed: " + reason);
    }

    HeaderList headers;
    const auto rawHeaders = reply->rawHeaderPairs();
    for (const auto& [name, value] : rawHeaders)
        headers.append({name.toLower(), value});
    const ApiResponse response = decode(status.toInt(), std::move(headers), reply->readAll());
    ApiInterceptors::handleResponse(response);
    co_return response;
}
