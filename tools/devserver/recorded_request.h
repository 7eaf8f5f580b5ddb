#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <utility>

// One request as the demo service received it, kept for a test's assertions.
struct RecordedRequest {
    QString method;
    QString path;                             // decoded, without the query
    QString rawQuery;                         // as sent: percent-encoding kept, no leading "?"
    QList<std::pair<QString, QString>> query; // decoded pairs in the order sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Every value sent for the decoded key, in order.
    QStringList queryValues(const QString& key) const;
    // The body parsed as JSON; throws nlohmann::json::parse_error when it is not JSON.
    nlohmann::ordered_json json() const;

    // The form GET /__admin/requests answers: {"method", "path", "raw_query", "query": [[key,
    // value], ...], "headers": [[name, value], ...], "body": the text, or null when the body is
    // not UTF-8, "body_base64": the exact bytes}. Header bytes that are not UTF-8 show as U+FFFD.
    nlohmann::ordered_json toJson() const;

    // Splits a raw query into decoded pairs ("+" is a space, "%5B" a bracket).
    static QList<std::pair<QString, QString>> parseQuery(const QString& rawQuery);
};
