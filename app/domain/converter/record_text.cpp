/*
 * Accumulates the text of a record: the constructor writes the name and the opening parenthesis,
 * each append adds one field, and toString closes the text without changing it.
 */
#include "domain/converter/record_text.h"

RecordText::RecordText(const char* record) : text_(QString::fromLatin1(record) + u'(') {}

void RecordText::append(const char* name, const QString& value) {
    // first_ keeps the separator out before the first field, which gives Name(a: 1, b: 2).
    if (!first_)
        text_ += QStringLiteral(", ");
    first_ = false;
    text_ += QString::fromLatin1(name) + QStringLiteral(": ") + value;
}

QString RecordText::show(const QString& value) {
    QString escaped = value;
    // Backslashes are doubled before quotes are escaped; in the other order, the backslash added
    // for each quote would be doubled as well.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

QString RecordText::show(qint64 value) {
    return QString::number(value);
}

QString RecordText::show(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString RecordText::show(const QUrl& value) {
    return show(value.toString(QUrl::FullyEncoded));
}

QString RecordText::show(const Version& value) {
    return value.toString();
}

QString RecordText::show(const QDateTime& value) {
    // A default-constructed QDateTime prints as invalid instead of an empty string.
    return value.isValid() ? value.toString(Qt::ISODate) : QStringLiteral("invalid");
}
