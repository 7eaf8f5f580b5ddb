#pragma once

#include "domain/converter/version.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <concepts>
#include <memory>
#include <optional>

// The text form of a record: `Name(field: value, field: value)`. Values are shown so that
// different values never look alike: texts and URLs in double quotes (with \ and " escaped),
// integers and booleans bare, versions in canonical form, date-times in ISO 8601, absent values
// as null, lists as [a, b], nested records by their own text form.
class RecordText {
public:
    explicit RecordText(const char* record);

    template <typename T> RecordText& field(const char* name, const T& value) {
        append(name, show(value));
        return *this;
    }

    QString toString() const { return text_ + u')'; }

    static QString show(const QString& value);
    static QString show(qint64 value);
    static QString show(bool value);
    static QString show(const QUrl& value);
    static QString show(const Version& value);
    static QString show(const QDateTime& value);

    template <typename T> static QString show(const std::optional<T>& value) {
        return value ? show(*value) : QStringLiteral("null");
    }

    template <typename T> static QString show(const std::shared_ptr<const T>& value) {
        return value ? value->toString() : QStringLiteral("null");
    }

    template <typename T> static QString show(const QList<T>& values) {
        QString text = QStringLiteral("[");
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                text += QStringLiteral(", ");
            text += show(values.at(i));
        }
        return text + u']';
    }

    template <typename T>
    requires requires(const T& record) {
        { record.toString() } -> std::convertible_to<QString>;
    }
    static QString show(const T& record) { return record.toString(); }

private:
    void append(const char* name, const QString& value);

    QString text_;
    bool first_ = true;
};
