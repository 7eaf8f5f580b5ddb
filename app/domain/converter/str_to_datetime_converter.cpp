#include "domain/converter/str_to_datetime_converter.h"

#include "domain/exception/type_failure.h"

#include <QRegularExpression>

namespace {

// Extended ("2024-01-31 08:05:00") and basic ("20240131T080500") forms; minutes, seconds,
// fraction and zone are optional, the zone only after a time.
const QRegularExpression& dateTimePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-?([0-9]{2})-?([0-9]{2})"
                       "(?:[ Tt]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       "(?: ?([Zz])| ?([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    return pattern;
}

[[noreturn]] void fail(const QString& text) {
    throw TypeFailure(u"Not an ISO-8601 date or date-time: \"" + text + u'"');
}

int number(const QRegularExpressionMatch& match, int group) {
    return match.hasCaptured(group) ? match.captured(group).toInt() : 0;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QDateTime> StrToDatetimeConverter::fromJson(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QRegularExpressionMatch match = dateTimePattern().match(*text);
    if (!match.hasMatch())
        fail(*text);

    const QDate date(number(match, 1), number(match, 2), number(match, 3));
    // Milliseconds from the first three digits of the fraction; finer digits are dropped.
    const int millis =
        match.hasCaptured(7) ? match.captured(7).left(3).leftJustified(3, u'0').toInt() : 0;
    const QTime time(number(match, 4), number(match, 5), number(match, 6), millis);
    // QDate and QTime refuse 2023-02-30, 24:00 and leap seconds instead of rolling them over.
    if (!date.isValid() || !time.isValid())
        fail(*text);

    QDateTime value;
    if (match.hasCaptured(8)) {
        value = QDateTime(date, time, Qt::UTC);
    } else if (match.hasCaptured(9)) {
        const int hours = number(match, 10);
        const int minutes = number(match, 11);
        if (hours > 23 || minutes > 59)
            fail(*text);
        const int sign = match.captured(9) == u"-" ? -1 : 1;
        value =
            QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60)).toUTC();
    } else {
        value = QDateTime(date, time, Qt::LocalTime);
        if (!value.isValid()) {
            // The local time falls into a daylight-saving gap (a birthday at midnight on the
            // switch day, in some zones). Take it at the offset before the gap, which lands just
            // after the gap, instead of refusing the whole record.
            const QDateTime dayBefore(date.addDays(-1), time, Qt::LocalTime);
            if (dayBefore.isValid()) {
                value = QDateTime(date, time, Qt::UTC)
                            .addSecs(-dayBefore.offsetFromUtc())
                            .toLocalTime();
            }
        }
    }
    if (!value.isValid())
        fail(*text);
    return value;
}

std::optional<QString> StrToDatetimeConverter::toJson(const std::optional<QDateTime>& value) {
    if (!value || !value->isValid())
        return std::nullopt;
    const QDate date = value->date();
    const QTime time = value->time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(twoDigits(date.month()), twoDigits(date.day()), twoDigits(time.hour()),
             twoDigits(time.minute()), twoDigits(time.second()));
}
