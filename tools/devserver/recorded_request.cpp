#include "recorded_request.h"

#include <QUrl>

QByteArray RecordedRequest::header(const QByteArray& name) const {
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
        text.replace(u'+', u' ');
        return QUrl::fromPercentEncoding(text.toUtf8());
    };
    QList<std::pair<QString, QString>> pairs;
    if (rawQuery.isEmpty())
        return pairs;
    for (const QString& piece : rawQuery.split(u'&')) {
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
