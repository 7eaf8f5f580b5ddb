#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>

#include <nlohmann/json.hpp>

#include <utility>

// Blocking HTTP calls through QNetworkAccessManager, the client the launcher itself uses, with
// the launcher's fixed headers. For the demo service's tests.
class HttpExchange {
public:
    struct Result {
        int status = 0; // 0 when the transfer failed
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        qint64 elapsedMs = 0;

        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
        nlohmann::ordered_json json() const;
    };

    explicit HttpExchange(QString baseUrl) : baseUrl_(std::move(baseUrl)) {}
    // Drops idle connections, as a test should before it stops the server.
    ~HttpExchange() { manager_.clearConnectionCache(); }

    void setToken(const QString& token) { token_ = token; }
    void setLanguage(const QByteArray& language) { language_ = language; }

    // `target` is the path with an already encoded query, sent exactly as given.
    Result get(const QString& target, const QList<std::pair<QByteArray, QByteArray>>& extra = {});
    Result put(const QString& target, const nlohmann::ordered_json& body);
    Result post(const QString& target, const nlohmann::ordered_json& body);
    // An empty body is sent as none.
    Result send(const QByteArray& method, const QString& target, const QByteArray& body,
                const QList<std::pair<QByteArray, QByteArray>>& extra = {});

    QNetworkAccessManager& manager() { return manager_; }

private:
    QString baseUrl_;
    QString token_;
    QByteArray language_ = "en";
    QNetworkAccessManager manager_;
};
