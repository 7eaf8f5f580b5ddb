/*
 * Sends one HTTP request through QNetworkAccessManager and blocks until it ends, returning status,
 * error, body, headers and elapsed time in a Result. get, put and post all pass through send,
 * which builds the request from the fixed headers, the stored token and the caller's headers, then
 * spins a local event loop until the reply finishes or 30 seconds pass. Result's helpers look up
 * headers regardless of case and parse the body as ordered JSON.
 */
#include "http_exchange.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

// Returns the first header whose name matches regardless of case, or an empty array when none
// does, so an absent header and an empty one look the same here; hasHeader tells them apart.
QByteArray HttpExchange::Result::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpExchange::Result::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// nlohmann's parse throws on a body that is not JSON, including an empty body.
nlohmann::ordered_json HttpExchange::Result::json() const {
    return nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size());
}

HttpExchange::Result HttpExchange::get(const QString& target,
                                       const QList<std::pair<QByteArray, QByteArray>>& extra) {
    return send("GET", target, {}, extra);
}

HttpExchange::Result HttpExchange::put(const QString& target, const nlohmann::ordered_json& body) {
    return send("PUT", target, QByteArray::fromStdString(body.dump()));
}

HttpExchange::Result HttpExchange::post(const QString& target, const nlohmann::ordered_json& body) {
    return send("POST", target, QByteArray::fromStdString(body.dump()));
}

HttpExchange::Result HttpExchange::send(const QByteArray& method, const QString& target,
                                        const QByteArray& body,
                                        const QList<std::pair<QByteArray, QByteArray>>& extra) {
    // StrictMode makes fromEncoded reject a malformed target rather than repair it, which is why
    // queries must arrive already encoded.
    QNetworkRequest request(QUrl::fromEncoded((baseUrl_ + target).toUtf8(), QUrl::StrictMode));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "json");
    request.setRawHeader("X-DASHBOARD-LANGUAGE", language_);
    request.setRawHeader("User-Agent", "Tovalin/Windows");
    if (!token_.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token_.toUtf8());
    // Caller headers are set last, so one with the same name as a fixed header replaces it.
    for (const auto& [name, value] : extra)
        request.setRawHeader(name, value);

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply> reply;
    // Any method other than these four goes through sendCustomRequest with the body as given.
    if (method == "GET")
        reply.reset(manager_.get(request));
    else if (method == "PUT")
        reply.reset(manager_.put(request, body));
    else if (method == "POST")
        reply.reset(manager_.post(request, body));
    else if (method == "HEAD")
        reply.reset(manager_.head(request));
    else
        reply.reset(manager_.sendCustomRequest(request, method, body));

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The 30-second timer quits the same loop as finished, so whichever comes first ends the wait.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // The reply may already be finished here, and exec would then wait for a finished signal that
    // has already been emitted.
    if (!reply->isFinished())
        loop.exec();

    Result result;
    result.elapsedMs = clock.elapsed();
    // Still unfinished means the timer ended the loop: the request is aborted and a Result with
    // status 0 and an empty body is returned.
    if (!reply->isFinished()) {
        reply->abort();
        return result;
    }
    // The status attribute is absent when no HTTP answer arrived, and toInt turns that into 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        result.headers.append({pair.first, pair.second});
    return result;
}
