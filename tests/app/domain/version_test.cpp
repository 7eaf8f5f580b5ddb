/*
 * Checks the Version value type through its public surface: parse and tryParse on accepted and
 * refused texts, the checking constructor, and the three-way ordering with its derived operators.
 * Each data-driven slot pairs a *_data table with a slot that fetches one row at a time, so every
 * row is reported as its own case. A refused text must raise VersionFormatException with one of
 * two exact messages, and tryParse must agree with parse on every row. Accepted texts are also
 * reparsed from their canonical form, which shows that toString output is itself valid input.
 */
#include "domain/converter/version.h"
#include "domain/converter/version_format_exception.h"

#include <QtTest>

namespace {
// These are the expected what() texts. The refusal rows use kEmpty only for empty or
// whitespace-only input and kBadShape for every other refused shape.
const QString kEmpty = QStringLiteral("Cannot parse empty string into version");
const QString kBadShape = QStringLiteral("Not a properly formatted version string");

// Reduces a std::weak_ordering to -1, 0 or 1 so it can be compared with the int column. Ordering
// values can only be compared with a literal zero, which is why there are two tests.
int sign(std::weak_ordering order) {
    if (order < 0)
        return -1;
    return order > 0 ? 1 : 0;
}
} // namespace

class VersionTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the expected parts and the canonical text that toString must produce. The
    // canonical form writes all three numbers without leading zeros, so "3.1.02" becomes "3.1.2"
    // and "2" becomes "2.0.0".
    void parses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("major");
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<qint64>("patch");
        QTest::addColumn<QStringList>("preRelease");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("canonical");

        QTest::newRow("leading zero")
            << QStringLiteral("3.1.02") << qint64(3) << qint64(1) << qint64(2) << QStringList()
            << QString() << QStringLiteral("3.1.2");
        QTest::newRow("major only") << QStringLiteral("2") << qint64(2) << qint64(0) << qint64(0)
                                    << QStringList() << QString() << QStringLiteral("2.0.0");
        QTest::newRow("major and minor")
            << QStringLiteral("1.12") << qint64(1) << qint64(12) << qint64(0) << QStringList()
            << QString() << QStringLiteral("1.12.0");
        QTest::newRow("zeros everywhere")
            << QStringLiteral("00.000.0") << qint64(0) << qint64(0) << qint64(0) << QStringList()
            << QString() << QStringLiteral("0.0.0");
        QTest::newRow("pre-release")
            << QStringLiteral("1.0.0-beta.2") << qint64(1) << qint64(0) << qint64(0)
            << QStringList{QStringLiteral("beta"), QStringLiteral("2")} << QString()
            << QStringLiteral("1.0.0-beta.2");
        // Only dots split the pre-release, so "rc-1" stays one identifier. The build after '+' is
        // kept as one unsplit string, such as "sha.9f-x".
        QTest::newRow("hyphen inside identifier")
            << QStringLiteral("1.0.0-rc-1") << qint64(1) << qint64(0) << qint64(0)
            << QStringList{QStringLiteral("rc-1")} << QString() << QStringLiteral("1.0.0-rc-1");
        QTest::newRow("build") << QStringLiteral("1.0.0+5") << qint64(1) << qint64(0) << qint64(0)
                               << QStringList() << QStringLiteral("5") << QStringLiteral("1.0.0+5");
        QTest::newRow("pre-release and build")
            << QStringLiteral("4.2-alpha.1+sha.9f-x") << qint64(4) << qint64(2) << qint64(0)
            << QStringList{QStringLiteral("alpha"), QStringLiteral("1")}
            << QStringLiteral("sha.9f-x") << QStringLiteral("4.2.0-alpha.1+sha.9f-x");
        // A fourth number is accepted but dropped, so the canonical text has only three parts.
        QTest::newRow("fourth number ignored")
            << QStringLiteral("1.2.3.4") << qint64(1) << qint64(2) << qint64(3) << QStringList()
            << QString() << QStringLiteral("1.2.3");
        // The qint64 maximum is the largest accepted number. The "number too large" refusal row
        // uses the next value up.
        QTest::newRow("largest number")
            << QStringLiteral("9223372036854775807") << std::numeric_limits<qint64>::max()
            << qint64(0) << qint64(0) << QStringList() << QString()
            << QStringLiteral("9223372036854775807.0.0");
    }

    void parses() {
        QFETCH(QString, text);
        QFETCH(qint64, major);
        QFETCH(qint64, minor);
        QFETCH(qint64, patch);
        QFETCH(QStringList, preRelease);
        QFETCH(QString, build);
        QFETCH(QString, canonical);

        const Version version = Version::parse(text);
        QCOMPARE(version.majorVersion(), major);
        QCOMPARE(version.minorVersion(), minor);
        QCOMPARE(version.patchVersion(), patch);
        QCOMPARE(version.preRelease(), preRelease);
        QCOMPARE(version.build(), build);
        QCOMPARE(version.toString(), canonical);
        // The canonical text is itself a version text with the same parts.
        const Version again = Version::parse(canonical);
        QCOMPARE(again.toString(), canonical);
        QCOMPARE(again.preRelease(), preRelease);
        QCOMPARE(again.build(), build);
        QVERIFY(Version::tryParse(text).has_value());
    }

    void refuses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");

        QTest::newRow("empty") << QString() << kEmpty;
        // Whitespace-only input counts as empty. A text with surrounding blanks is not trimmed, so
        // " 1.0.0" gets the shape message instead.
        QTest::newRow("blank") << QStringLiteral(" \t ") << kEmpty;
        QTest::newRow("word") << QStringLiteral("latest") << kBadShape;
        QTest::newRow("v prefix") << QStringLiteral("v1.0.0") << kBadShape;
        QTest::newRow("surrounding blank") << QStringLiteral(" 1.0.0") << kBadShape;
        QTest::newRow("dash without pre-release") << QStringLiteral("1.0.0-") << kBadShape;
        QTest::newRow("plus without build") << QStringLiteral("1.0.0+") << kBadShape;
        QTest::newRow("underscore") << QStringLiteral("1.0.0-beta_1") << kBadShape;
        QTest::newRow("empty pre-release identifier")
            << QStringLiteral("1.0.0-beta..1") << kBadShape;
        QTest::newRow("pre-release ends with dot") << QStringLiteral("1.0.0-beta.") << kBadShape;
        QTest::newRow("double dot") << QStringLiteral("1..2") << kBadShape;
        QTest::newRow("leading dot") << QStringLiteral(".1") << kBadShape;
        QTest::newRow("trailing dot") << QStringLiteral("1.") << kBadShape;
        QTest::newRow("dots only") << QStringLiteral("...") << kBadShape;
        QTest::newRow("number too large") << QStringLiteral("9223372036854775808") << kBadShape;
        // Only ASCII digits count as numbers, so full-width digits are refused.
        QTest::newRow("full-width digits") << QStringLiteral("１.０") << kBadShape;
        QTest::newRow("two builds") << QStringLiteral("1.0.0+a+b") << kBadShape;
    }

    void refuses() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // QFAIL records the failure and returns from the slot, so the catch runs only when parse
        // throws, and the message must then match exactly.
        try {
            Version::parse(text);
            QFAIL("parsing succeeded");
        } catch (const VersionFormatException& error) {
            QCOMPARE(QString::fromStdString(error.what()), message);
        }
        // tryParse signals the same refusals with an empty optional instead of throwing.
        QVERIFY(!Version::tryParse(text).has_value());
    }

    // The constructor applies the same checks as parse: a negative number, an empty identifier, an
    // identifier holding a dot and a build with a space all throw. A default-constructed Version
    // prints as 0.0.0.
    void constructorChecksParts() {
        QCOMPARE(
            Version(1, 2, 3, {QStringLiteral("rc"), QStringLiteral("1")}, QStringLiteral("b.7"))
                .toString(),
            QStringLiteral("1.2.3-rc.1+b.7"));
        QVERIFY_THROWS_EXCEPTION(VersionFormatException, Version(-1, 0, 0));
        QVERIFY_THROWS_EXCEPTION(VersionFormatException, Version(0, 0, 0, {QString()}));
        QVERIFY_THROWS_EXCEPTION(VersionFormatException, Version(0, 0, 0, {QStringLiteral("a.b")}));
        QVERIFY_THROWS_EXCEPTION(VersionFormatException,
                                 Version(0, 0, 0, {}, QStringLiteral("a b")));
        QCOMPARE(Version().toString(), QStringLiteral("0.0.0"));
    }

    // expected is the sign of left <=> right. Builds never affect order or equality, so 1.0.0+5
    // and 1.0.0+6 compare equal. Pre-release identifiers compare one by one: numeric ones by
    // value, even past 64 bits (twenty nines sit below 1 followed by twenty zeros), numeric before
    // text, and text by code point, so "Beta" sorts before "alpha". When one list is a prefix of
    // the other, as with beta against beta.1, the rows expect equality.
    void orders_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("expected");

        QTest::newRow("pre-release below release")
            << QStringLiteral("1.0.0-beta") << QStringLiteral("1.0.0") << -1;
        QTest::newRow("build ignored") << QStringLiteral("1.0.0+5") << QStringLiteral("1.0.0") << 0;
        QTest::newRow("builds differ")
            << QStringLiteral("1.0.0+5") << QStringLiteral("1.0.0+6") << 0;
        QTest::newRow("numeric identifiers numerically")
            << QStringLiteral("1.0.0-beta.2") << QStringLiteral("1.0.0-beta.10") << -1;
        QTest::newRow("shorter list equal")
            << QStringLiteral("1.0.0-beta") << QStringLiteral("1.0.0-beta.1") << 0;
        QTest::newRow("numeric below text")
            << QStringLiteral("1.0.0-1") << QStringLiteral("1.0.0-alpha") << -1;
        QTest::newRow("text by text")
            << QStringLiteral("1.0.0-alpha") << QStringLiteral("1.0.0-beta") << -1;
        QTest::newRow("text is case sensitive")
            << QStringLiteral("1.0.0-Beta") << QStringLiteral("1.0.0-alpha") << -1;
        QTest::newRow("text longer")
            << QStringLiteral("1.0.0-rc") << QStringLiteral("1.0.0-rc1") << -1;
        // "01" and "1" are equal numbers, so the comparison moves on to "b" against "a" and gives
        // 1.
        QTest::newRow("leading zeros in identifiers")
            << QStringLiteral("1.0.0-rc.01.b") << QStringLiteral("1.0.0-rc.1.a") << 1;
        QTest::newRow("huge numeric identifiers")
            << QStringLiteral("1.0.0-99999999999999999999")
            << QStringLiteral("1.0.0-100000000000000000000") << -1;
        QTest::newRow("major first") << QStringLiteral("2.0.0") << QStringLiteral("1.99.99") << 1;
        QTest::newRow("minor numerically")
            << QStringLiteral("1.10.0") << QStringLiteral("1.9.0") << 1;
        QTest::newRow("patch numerically")
            << QStringLiteral("3.1.10") << QStringLiteral("3.1.02") << 1;
        QTest::newRow("pre-release of next patch above release")
            << QStringLiteral("1.0.1-alpha") << QStringLiteral("1.0.0") << 1;
        QTest::newRow("leading zeros in numbers")
            << QStringLiteral("3.1.02") << QStringLiteral("3.1.2") << 0;
    }

    // Swapping the operands must flip the sign, and ==, !=, < and > must all agree with <=>. Each
    // row therefore checks the whole set of operators at once.
    void orders() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, expected);
        const Version a = Version::parse(left);
        const Version b = Version::parse(right);
        QCOMPARE(sign(a <=> b), expected);
        QCOMPARE(sign(b <=> a), -expected);
        QCOMPARE(a == b, expected == 0);
        QCOMPARE(a != b, expected != 0);
        QCOMPARE(a < b, expected < 0);
        QCOMPARE(a > b, expected > 0);
    }
};

QTEST_GUILESS_MAIN(VersionTest)
#include "version_test.moc"
