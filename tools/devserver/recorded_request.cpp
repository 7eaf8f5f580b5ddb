/*
 * Lookup and conversion helpers for a recorded request. Header and query lookups scan the stored
 * lists in order, and json() parses the raw body bytes. parseQuery turns a raw query string into
 * the decoded pairs that the query list holds. toJson builds the admin listing form, which gives
 * the body as text when it decodes as UTF-8 and always as base64.
 */
#include "recorded_request.h"

#include <QStringDecoder>
#include <QUrl>

QByteArray RecordedRequest::header(const QByteArray& name) const {
    // A linear scan, so when a header repeats the first one wins; the comparison ignores case, so
    // "content-type" finds "Content-Type".
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList RecordedRequest::queryValues(const QString& key) const {
    QStringList values;
    // The key comparison is exact and case-sensitive, and an absent key gives an empty list.
    for (const auto& [name, value] : query) {
        if (name == key)
            values.append(value);
    }
    return values;
}

nlohmann::ordered_json RecordedRequest::json() const {
    return nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size());
}

QList<std::pair<QString, QString>> RecordedRequest::parseQuery(const QString& rawQuery) {
    auto decode = [](QString text) {
        // "+" becomes a space before percent-decoding, so "a+b%2B" yields "a b+"; a literal plus
        // survives only when it is encoded.
        text.replace(u'+', u' ');
        return QUrl::fromPercentEncoding(text.toUtf8());
    };
    QList<std::pair<QString, QString>> pairs;
    if (rawQuery.isEmpty())
        return pairs;
    for (const QString& piece : rawQuery.split(u'&')) {
        // Empty pieces from "a=1&&b=2" or a trailing "&" are skipped. A piece without "=" becomes
        // a key with an empty value.
        if (piece.isEmpty())
            continue;
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            pairs.append({decode(piece), QString()});
        else
            pairs.append({decode(piece.left(equals)), decode(piece.mid(equals + 1))});
    }
    return pairs;
}

nlohmann::ordered_json RecordedRequest::toJson() const {
    using nlohmann::ordered_json;
    ordered_json out;
    out["method"] = method.toStdString();
    out["path"] = path.toStdString();
    out["raw_query"] = rawQuery.toStdString();
    ordered_json pairs = ordered_json::array();
    for (const auto& [key, value] : query)
        pairs.push_back(ordered_json::array({key.toStdString(), value.toStdString()}));
    out["query"] = pairs;
    ordered_json headerList = ordered_json::array();
    for (const auto& [name, value] : headers)
        headerList.push_back(ordered_json::array(
            {QString::fromUtf8(name).toStdString(), QString::fromUtf8(value).toStdString()}));
    out["headers"] = headerList;
    // JSON strings hold text only: a binary body shows as null there, and whole in base64.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(body);
    // The stateless decoder reports invalid bytes for the whole body at once, so a single bad byte
    // nulls the text form while body_base64 still carries it.
    if (decoder.hasError())
        out["body"] = nullptr;
    else
        out["body"] = text.toStdString();
    out["body_base64"] = body.toBase64().toStdString();
    return out;
}
