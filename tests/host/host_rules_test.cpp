#include "host_rules.h"

#include <QTest>

using HostRules::Rect;

Q_DECLARE_METATYPE(HostRules::Rect)
namespace QTest {
template <> inline char* toString(const HostRules::Rect& r) {
    const QByteArray text = QByteArray::number(r.x) + ',' + QByteArray::number(r.y) + ' ' +
                            QByteArray::number(r.width) + 'x' + QByteArray::number(r.height);
    return qstrdup(text.constData());
}
} // namespace QTest

class HostRulesTest : public QObject {
    Q_OBJECT
private slots:
    void scalesWindowForDpi_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<Rect>("expected");
        QTest::newRow("100 %") << 96 << Rect{10, 10, 1280, 720};
        QTest::newRow("125 %") << 120 << Rect{12, 12, 1600, 900};
        QTest::newRow("150 %") << 144 << Rect{15, 15, 1920, 1080};
        QTest::newRow("175 % truncates") << 168 << Rect{17, 17, 2240, 1260};
        QTest::newRow("97 dpi truncates, not rounds") << 97 << Rect{10, 10, 1293, 727};
    }
    void scalesWindowForDpi() {
        QFETCH(int, dpi);
        QFETCH(Rect, expected);
        QCOMPARE(HostRules::scaleForDpi({10, 10, 1280, 720}, dpi), expected);
    }

    void scalingTruncatesNegativeOriginTowardZero() {
        // A window on a monitor left of the primary one.
        QCOMPARE(HostRules::scaleForDpi({-10, -10, 100, 100}, 120), (Rect{-12, -12, 125, 125}));
    }

    void titleBarThemeFollowsAppsUseLightTheme() {
        QCOMPARE(HostRules::useDarkTitleBar(0u), std::optional<bool>(true));
        QCOMPARE(HostRules::useDarkTitleBar(1u), std::optional<bool>(false));
        QCOMPARE(HostRules::useDarkTitleBar(7u), std::optional<bool>(false));
        QCOMPARE(HostRules::useDarkTitleBar(std::nullopt), std::optional<bool>());
    }

    void moduleArgumentsDropProgramPathAndKeepBlanks() {
        const QStringList process{QStringLiteral("C:/app/tovalin_base.exe"), QStringLiteral("a"),
                                  QStringLiteral("b c"), QString(), QStringLiteral("ゲーム")};
        const auto arguments = HostRules::moduleArguments(process);
        QCOMPARE(arguments.size(), size_t(4));
        QCOMPARE(arguments[0], QByteArray("a"));
        QCOMPARE(arguments[1], QByteArray("b c"));
        QCOMPARE(arguments[2], QByteArray());
        QCOMPARE(arguments[3], QStringLiteral("ゲーム").toUtf8());
    }

    void invalidUtf16ArgumentBecomesEmpty() {
        QString loneHigh = QStringLiteral("x");
        loneHigh.append(QChar(0xD800));
        QString loneLow;
        loneLow.append(QChar(0xDC00)).append(u'y');
        QString pair;
        pair.append(QChar(0xD83D)).append(QChar(0xDE00)); // a valid surrogate pair
        const auto arguments =
            HostRules::moduleArguments({QStringLiteral("prog"), loneHigh, loneLow, pair});
        QCOMPARE(arguments.size(), size_t(3));
        QCOMPARE(arguments[0], QByteArray());
        QCOMPARE(arguments[1], QByteArray());
        QCOMPARE(arguments[2], pair.toUtf8());
        QVERIFY(HostRules::moduleArguments({QStringLiteral("prog")}).empty());
        QVERIFY(HostRules::moduleArguments({}).empty());
    }
};

QTEST_APPLESS_MAIN(HostRulesTest)
#include "host_rules_test.moc"
