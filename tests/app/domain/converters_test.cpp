/*
 * Table-driven Qt tests fix how text becomes typed values and back. They cover the date-time
 * converter's accepted ISO-8601 shapes, zones, refusals, written form and null handling, the
 * version converter's canonical form and failure texts, and the JSON reader's per-key type checks.
 * Each _data function feeds rows to the slot of the same name through QFETCH. Failures are caught
 * as TypeFailure and judged by their message text. Expected local times assume the fixed zone that
 * initTestCase sets; the daylight-saving slot swaps TZ and restores it before comparing.
 */
#include "domain/converter/json_reader.h"
#include "domain/converter/str_to_datetime_converter.h"
#include "domain/converter/str_to_version_converter.h"
#include "domain/exception/type_failure.h"

#include <QtTest>

using Json = nlohmann::ordered_json;

namespace {
// Test texts write JSON and quoted values with ' for ", which keeps them readable without raw
// literals (moc misreads those).
QString text(const char* utf8) {
    // Every single quote becomes a double quote, so no test value here can hold a literal ' of its
    // own; expected messages that quote a value are written with ' too.
    return QString::fromUtf8(utf8).replace(u'\'', u'"');
}

// Runs the action and returns the TypeFailure message. Any other exception type is not caught here
// and propagates out of the calling slot.
QString failureText(const std::function<void()>& action) {
    try {
        action();
    } catch (const TypeFailure& failure) {
        return QString::fromStdString(failure.what());
    }
    // Reached only when the action returned normally; callers that expect a failure then see an
    // empty text.
    return {};
}
} // namespace

class ConvertersTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any data function, so the LocalTime expectations built there and every
    // later reading use this zone.
    void initTestCase() {
        // Local time nine hours ahead of UTC, without daylight saving, so local and UTC readings
        // cannot be mistaken for each other.
        qputenv("TZ", "JST-9");
    }

    // Each row pairs an input with the full expected QDateTime. Text without a zone gives
    // LocalTime fields; Z or an offset gives the UTC instant with Qt::UTC.
    void readsDateTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");

        const QDate date(1988, 11, 23);
        QTest::newRow("date only is local midnight")
            << QStringLiteral("1988-11-23") << QDateTime(date, QTime(0, 0), Qt::LocalTime);
        QTest::newRow("space, local") << QStringLiteral("1988-11-23 07:08:09")
                                      << QDateTime(date, QTime(7, 8, 9), Qt::LocalTime);
        QTest::newRow("T, local") << QStringLiteral("1988-11-23T07:08:09")
                                  << QDateTime(date, QTime(7, 8, 9), Qt::LocalTime);
        QTest::newRow("minutes only")
            << QStringLiteral("1988-11-23T07:08") << QDateTime(date, QTime(7, 8), Qt::LocalTime);
        QTest::newRow("hour only")
            << QStringLiteral("1988-11-23 07") << QDateTime(date, QTime(7, 0), Qt::LocalTime);
        // Only millisecond precision is kept: .123456 yields 123 ms.
        QTest::newRow("fraction") << QStringLiteral("1988-11-23 07:08:09.123456")
                                  << QDateTime(date, QTime(7, 8, 9, 123), Qt::LocalTime);
        // A comma works as the decimal mark, and a single digit is tenths: ,5 is 500 ms.
        QTest::newRow("short fraction") << QStringLiteral("1988-11-23 07:08:09,5")
                                        << QDateTime(date, QTime(7, 8, 9, 500), Qt::LocalTime);
        QTest::newRow("Z") << QStringLiteral("1988-11-23T07:08:09Z")
                           << QDateTime(date, QTime(7, 8, 9), Qt::UTC);
        QTest::newRow("lower-case z after blank")
            << QStringLiteral("1988-11-23 07:08:09 z") << QDateTime(date, QTime(7, 8, 9), Qt::UTC);
        // The offset is subtracted to reach UTC: 07:08:09 at +09:00 becomes 22:08:09 UTC on the
        // previous day.
        QTest::newRow("positive offset")
            << QStringLiteral("1988-11-23T07:08:09+09:00")
            << QDateTime(QDate(1988, 11, 22), QTime(22, 8, 9), Qt::UTC);
        // A negative offset is added: 22:08:09 plus 5 h 30 min crosses midnight to 03:38:09 UTC
        // the next day.
        QTest::newRow("negative offset, basic")
            << QStringLiteral("1988-11-23T22:08:09-0530")
            << QDateTime(QDate(1988, 11, 24), QTime(3, 38, 9), Qt::UTC);
        // An hours-only offset of +01 moves 07:08:09 back to 06:08:09 UTC.
        QTest::newRow("offset hours only")
            << QStringLiteral("1988-11-23 07:08:09+01") << QDateTime(date, QTime(6, 8, 9), Qt::UTC);
        // The basic form without - and : separators is read like the extended one.
        QTest::newRow("basic form")
            << QStringLiteral("19881123T070809Z") << QDateTime(date, QTime(7, 8, 9), Qt::UTC);
        QTest::newRow("leap day") << QStringLiteral("2024-02-29 12:00:00")
                                  << QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::LocalTime);
    }

    // QDateTime equality compares instants only, so spec, date and time are checked one by one.
    // This catches the right instant held in the wrong form, such as UTC fields where local ones
    // are expected.
    void readsDateTimes() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> value = StrToDatetimeConverter::fromJson(text);
        QVERIFY(value.has_value());
        QCOMPARE(*value, expected);
        QCOMPARE(value->timeSpec(), expected.timeSpec());
        QCOMPARE(value->date(), expected.date());
        QCOMPARE(value->time(), expected.time());
    }

    // Rows cover wrong layouts, fields out of range, days the calendar lacks, dangling T or zone,
    // offsets over 24 hours, trailing blanks, year 0 and zone names. Every one must throw.
    void refusesDateTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("words") << QStringLiteral("yesterday");
        QTest::newRow("day first") << QStringLiteral("23.11.1988");
        QTest::newRow("slashes") << QStringLiteral("1988/11/23");
        QTest::newRow("no day") << QStringLiteral("1988-11");
        QTest::newRow("month 13") << QStringLiteral("1988-13-01");
        QTest::newRow("30 February") << QStringLiteral("2023-02-30");
        QTest::newRow("29 February outside leap year") << QStringLiteral("2023-02-29");
        QTest::newRow("hour 24") << QStringLiteral("1988-11-23 24:00:00");
        QTest::newRow("minute 60") << QStringLiteral("1988-11-23 10:60:00");
        // Second 60 is refused even though ISO-8601 allows a leap second.
        QTest::newRow("leap second") << QStringLiteral("1988-11-23 23:59:60");
        QTest::newRow("T without time") << QStringLiteral("1988-11-23T");
        QTest::newRow("zone without time") << QStringLiteral("1988-11-23Z");
        QTest::newRow("offset 25 hours") << QStringLiteral("1988-11-23 10:00:00+25:00");
        QTest::newRow("trailing blank") << QStringLiteral("1988-11-23 10:00:00 ");
        QTest::newRow("year 0") << QStringLiteral("0000-01-01");
        QTest::newRow("unknown zone name") << QStringLiteral("1988-11-23 10:00:00 JST");
    }

    void refusesDateTimes() {
        QFETCH(QString, text);
        // The result is discarded; only the thrown message matters.
        const QString failure = failureText([&] { StrToDatetimeConverter::fromJson(text); });
        // The message must quote the input, so a reader of the log can see which value was
        // refused.
        QVERIFY2(failure.contains(text), qPrintable(failure));
    }

    // Writing uses the stored fields as they are, with a space between date and time and whole
    // seconds. No conversion and no zone suffix is applied, so UTC and offset values print their
    // own fields.
    void writesDateTimes_data() {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("local") << QDateTime(QDate(1988, 11, 23), QTime(7, 8, 9), Qt::LocalTime)
                               << QStringLiteral("1988-11-23 07:08:09");
        QTest::newRow("UTC fields, no conversion")
            << QDateTime(QDate(1988, 11, 22), QTime(22, 8, 9), Qt::UTC)
            << QStringLiteral("1988-11-22 22:08:09");
        QTest::newRow("offset fields, no conversion")
            << QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::OffsetFromUTC, -3600)
            << QStringLiteral("2001-02-03 04:05:06");
        // Milliseconds are cut, not rounded: 23:59:59.999 stays 23:59:59 on the same day.
        QTest::newRow("milliseconds dropped")
            << QDateTime(QDate(2001, 2, 3), QTime(23, 59, 59, 999), Qt::LocalTime)
            << QStringLiteral("2001-02-03 23:59:59");
        // The year is zero-padded to four digits, so 987 prints as 0987.
        QTest::newRow("early year padded") << QDateTime(QDate(987, 6, 5), QTime(0, 0), Qt::UTC)
                                           << QStringLiteral("0987-06-05 00:00:00");
    }

    void writesDateTimes() {
        QFETCH(QDateTime, value);
        QFETCH(QString, expected);
        QCOMPARE(StrToDatetimeConverter::toJson(value), std::optional(expected));
    }

    // An absent value maps to an absent value both ways rather than to a failure.
    void dateTimeNullAndRoundTrip() {
        QVERIFY(!StrToDatetimeConverter::fromJson(std::nullopt).has_value());
        QVERIFY(!StrToDatetimeConverter::toJson(std::nullopt).has_value());

        // A birthday picked in the UI is local; after writing and reading it is the same second.
        const QDateTime birthday(QDate(1990, 5, 1), QTime(13, 14, 15, 678), Qt::LocalTime);
        // The written text carries no zone and drops the 678 ms, so reading it back gives the same
        // whole second as LocalTime. That is why the comparison is by seconds since the epoch.
        const std::optional<QDateTime> back =
            StrToDatetimeConverter::fromJson(StrToDatetimeConverter::toJson(birthday));
        QVERIFY(back.has_value());
        QCOMPARE(back->toSecsSinceEpoch(), birthday.toSecsSinceEpoch());
        QCOMPARE(back->timeSpec(), Qt::LocalTime);
    }

    // The rule zone is three hours behind UTC in standard time and two behind in summer time,
    // switching at local midnight.
    void localTimeInDaylightSavingGap() {
#ifdef Q_OS_WIN
        QSKIP("the time zone is set through TZ rules, which only POSIX systems read");
#endif
        // Clocks jump from 00:00 to 01:00 on the first Sunday of October (1 October 2000).
        qputenv("TZ", "BRT3BRST,M10.1.0/0,M2.3.0/0");
        // Converts to UTC while the rule zone is still active, since the instant depends on the
        // zone in force. An absent or invalid reading becomes a null QDateTime, so the comparison
        // fails instead of dereferencing nothing.
        auto instant = [](const char* text) {
            const std::optional<QDateTime> value =
                StrToDatetimeConverter::fromJson(QString::fromLatin1(text));
            return value && value->isValid() ? value->toUTC() : QDateTime();
        };
        // 00:30 does not exist locally that night. The expected 03:30 UTC means it is read with
        // the standard three-hour offset, landing on the same instant as 01:30 summer time (01:30
        // + 2 h).
        const QDateTime inGap = instant("2000-10-01 00:30:00");
        // A bare date means midnight, itself inside the gap, and gives 03:00 UTC by the same
        // standard-offset reading.
        const QDateTime dayInGap = instant("2000-10-01");
        const QDateTime afterGap = instant("2000-10-01 01:30:00");
        // TZ is restored before any QCOMPARE, because a failing comparison returns from the slot
        // and would otherwise leave the rule zone for later slots.
        qputenv("TZ", "JST-9");
        QCOMPARE(inGap, QDateTime(QDate(2000, 10, 1), QTime(3, 30), Qt::UTC));
        QCOMPARE(dayInGap, QDateTime(QDate(2000, 10, 1), QTime(3, 0), Qt::UTC));
        QCOMPARE(afterGap, inGap);
    }

    // Leading zeros in a numeric part are dropped (02 becomes 2), a short version is padded with
    // zeros, and pre-release and build parts are kept. The two failure texts separate bad syntax
    // from blank input, and whitespace alone counts as empty.
    void versionConverter() {
        QCOMPARE(StrToVersionConverter::fromJson(QStringLiteral("3.1.02")).toString(),
                 QStringLiteral("3.1.2"));
        QCOMPARE(StrToVersionConverter::toJson(Version::parse(QStringLiteral("1.0-rc.1+7"))),
                 QStringLiteral("1.0.0-rc.1+7"));
        QCOMPARE(failureText([] { StrToVersionConverter::fromJson(QStringLiteral("1.x")); }),
                 QStringLiteral("Not a properly formatted version string: \"1.x\""));
        QCOMPARE(failureText([] { StrToVersionConverter::fromJson(QStringLiteral(" ")); }),
                 QStringLiteral("Cannot parse empty string into version: \" \""));
    }

    // Each row names a JsonReader method, the JSON it reads key k from, and the start of the
    // expected message. Messages begin with the record name passed to the reader, name the key and
    // say which JSON type was found.
    void readerTypeFailures_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("expected");

        // Both the JSON and the expected message go through text(); the method name is plain
        // Latin-1.
        auto row = [](const char* tag, const char* json, const char* read, const char* expected) {
            QTest::newRow(tag) << text(json) << QString::fromLatin1(read) << text(expected);
        };
        row("missing integer", "{}", "requiredInt", "Rec: 'k' is missing");
        row("null integer", "{'k':null}", "requiredInt", "Rec: 'k' must be an integer, got null");
        // 1.0 is a JSON float although it is whole, so integer reads refuse it as a fraction.
        row("fraction", "{'k':1.0}", "requiredInt", "Rec: 'k' must be an integer, got a fraction");
        row("optional fraction", "{'k':2.5}", "optionalInt",
            "Rec: 'k' must be an integer, got a fraction");
        row("integer as text", "{'k':'1'}", "requiredInt",
            "Rec: 'k' must be an integer, got string");
        // 9223372036854775808 is one above the largest qint64, so the number cannot be held as a
        // signed 64-bit integer.
        row("too large", "{'k':9223372036854775808}", "requiredInt", "Rec: 'k' is out of range");
        row("string as number", "{'k':1}", "requiredString",
            "Rec: 'k' must be a string, got number");
        row("optional string as boolean", "{'k':false}", "optionalString",
            "Rec: 'k' must be a string, got boolean");
        row("boolean as integer", "{'k':1}", "requiredBool",
            "Rec: 'k' must be a boolean, got number");
        row("optional boolean as text", "{'k':'true'}", "optionalBool",
            "Rec: 'k' must be a boolean, got string");
        // requiredIntAsBool wants an integer on the wire; a JSON boolean is refused with the
        // integer message.
        row("flag as boolean", "{'k':true}", "requiredIntAsBool",
            "Rec: 'k' must be an integer, got boolean");
        row("object as array", "{'k':[]}", "requiredObject",
            "Rec: 'k' must be an object, got array");
        row("optional object as text", "{'k':'x'}", "optionalObject",
            "Rec: 'k' must be an object, got string");
        row("list as object", "{'k':{}}", "requiredIntList",
            "Rec: 'k' must be an array, got object");
        row("list with a fraction", "{'k':[1,2.0]}", "optionalIntList",
            "Rec: 'k' must be an integer, got a fraction");
        // Converter failures are wrapped: the reader adds "is invalid:" and keeps the converter's
        // own text after it.
        row("bad version", "{'k':'1.0.0-'}", "requiredVersion",
            "Rec: 'k' is invalid: Not a properly formatted version string: '1.0.0-'");
        row("bad date", "{'k':'soon'}", "optionalDateTime",
            "Rec: 'k' is invalid: Not an ISO-8601 date or date-time: 'soon'");
        row("bad URL", "{'k':'http://[::1'}", "requiredUrl", "Rec: 'k' is not a URL");
        // A top-level array is refused with the record name and no key, since no key can be
        // blamed.
        row("not an object", "[1]", "requiredInt", "Rec: expected a JSON object, got array");
    }

    // The reader is built inside the caught action, so a failure from its construction as well as
    // from the read ends up in failureText.
    void readerTypeFailures() {
        QFETCH(QString, json);
        QFETCH(QString, read);
        QFETCH(QString, expected);
        const Json input = Json::parse(json.toStdString());
        const QString failure = failureText([&] {
            const JsonReader reader(input, "Rec");
            const QHash<QString, std::function<void()>> reads = {
                {QStringLiteral("requiredInt"), [&] { reader.requiredInt("k"); }},
                {QStringLiteral("optionalInt"), [&] { reader.optionalInt("k"); }},
                {QStringLiteral("requiredString"), [&] { reader.requiredString("k"); }},
                {QStringLiteral("optionalString"), [&] { reader.optionalString("k"); }},
                {QStringLiteral("requiredBool"), [&] { reader.requiredBool("k"); }},
                {QStringLiteral("optionalBool"), [&] { reader.optionalBool("k"); }},
                {QStringLiteral("requiredIntAsBool"), [&] { reader.requiredIntAsBool("k"); }},
                {QStringLiteral("requiredObject"), [&] { reader.requiredObject("k"); }},
                {QStringLiteral("optionalObject"), [&] { reader.optionalObject("k"); }},
                {QStringLiteral("requiredIntList"), [&] { reader.requiredIntList("k"); }},
                {QStringLiteral("optionalIntList"), [&] { reader.optionalIntList("k"); }},
                {QStringLiteral("requiredVersion"), [&] { reader.requiredVersion("k"); }},
                {QStringLiteral("optionalDateTime"), [&] { reader.optionalDateTime("k"); }},
                {QStringLiteral("requiredUrl"), [&] { reader.requiredUrl("k"); }},
            };
            // An unknown method name would make value() return an empty std::function, whose call
            // throws std::bad_function_call rather than TypeFailure.
            reads.value(read)();
        });
        // Checking the start rather than the whole text leaves room for more detail after the part
        // under test.
        QVERIFY2(failure.startsWith(expected), qPrintable(failure));
    }

    // Optional getters treat null and a missing key alike as absent. List getters return an empty
    // list for either, and present values come back with their types.
    void readerOptionalValues() {
        const Json input =
            Json::parse(text("{'n':null,'i':-7,'u':18,'s':'é','b':false,'l':[3,1]}").toStdString());
        const JsonReader reader(input, "Rec");
        QVERIFY(!reader.optionalInt("n"));
        QVERIFY(!reader.optionalInt("missing"));
        QVERIFY(!reader.optionalString("n"));
        QVERIFY(!reader.optionalBool("n"));
        QVERIFY(!reader.optionalObject("n"));
        QVERIFY(!reader.optionalDateTime("n"));
        QVERIFY(reader.optionalIntList("n").isEmpty());
        QVERIFY(reader.optionalIntList("missing").isEmpty());
        // The converter lambda is never expected to produce an element; a null list reads as
        // empty.
        QVERIFY(reader.optionalRecordList("n", [](const Json&) { return 0; }).isEmpty());
        QCOMPARE(reader.requiredInt("i"), qint64(-7));
        QCOMPARE(reader.optionalInt("u"), std::optional<qint64>(18));
        QCOMPARE(reader.requiredString("s"), QStringLiteral("é"));
        QCOMPARE(reader.optionalBool("b"), std::optional(false));
        QCOMPARE(reader.requiredIntList("l"), (QList<qint64>{3, 1}));
        // Here -7 reads as false and 18 as true, matching the flag rule tested in the records
        // test.
        QVERIFY(!reader.requiredIntAsBool("i"));
        QVERIFY(reader.requiredIntAsBool("u"));
    }
};

// Creates a QCoreApplication, not a GUI one, and runs the private slots in declaration order, so
// initTestCase sets the zone first.
QTEST_GUILESS_MAIN(ConvertersTest)
#include "converters_test.moc"
