/*
 * Checks the HostRules functions with fixed numbers and no process: scaling a rectangle for a DPI,
 * placing the first window's client area on the available area, fitting a logical length into
 * device pixels, choosing the title bar theme from an optional number, and turning the process
 * arguments into module arguments. Rect is registered as a metatype so it can be a data column.
 * The toString specialisation prints it as x,y WxH in failure messages.
 */
#include "host_rules.h"

#include <QTest>

using HostRules::Rect;

Q_DECLARE_METATYPE(HostRules::Rect)
namespace QTest {
// QTest releases the returned text with delete[], which matches the allocation qstrdup makes.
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
        // 96 dpi is 100 %, and each value is multiplied by dpi and divided by 96 with the fraction
        // dropped: at 120, 10 becomes 12.5 and then 12, and 1280 becomes 1600.
        QTest::newRow("100 %") << 96 << Rect{10, 10, 1280, 720};
        QTest::newRow("125 %") << 120 << Rect{12, 12, 1600, 900};
        QTest::newRow("150 %") << 144 << Rect{15, 15, 1920, 1080};
        // 10 times 168 / 96 is 17.5, kept as 17.
        QTest::newRow("175 % truncates") << 168 << Rect{17, 17, 2240, 1260};
        // 1280 times 97 / 96 is 1293.3 and 720 times 97 / 96 is 727.5, which becomes 727, not 728.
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

    // The first window's client area for a wanted frame of (10, 10) 1280 x 720 with a frame 8
    // pixels thick and a 31-pixel title bar.
    void firstWindowStaysOnTheAvailableArea_data() {
        QTest::addColumn<Rect>("available");
        QTest::addColumn<Rect>("client");
        // The client is the frame's position plus the left border and the title bar, 10 + 8 = 18
        // and 10 + 31 = 41, sized 1280 - 16 = 1264 by 720 - 31 - 8 = 681.
        QTest::newRow("room to spare: the frame is 1280 x 720")
            << Rect{0, 0, 1920, 1040} << Rect{18, 41, 1264, 681};
        // A 1280 x 720 frame at (10, 10) would overrun a 1280 x 720 area, so the frame starts at
        // (0, 0) and the client at (8, 31).
        QTest::newRow("exactly the frame's size: moved to the corner")
            << Rect{0, 0, 1280, 720} << Rect{8, 31, 1264, 681};
        // The 910 x 480 area caps the frame, leaving 910 - 16 = 894 by 480 - 39 = 441 for the
        // client.
        QTest::newRow("150 % on 1366 x 768 with a task bar: shrunk to the area")
            << Rect{0, 0, 910, 480} << Rect{8, 31, 894, 441};
        // The wanted (10, 10) is clamped into the area rather than offset from its origin: x rises
        // to 1920 and y falls to 728 - 720 = 8, so the client starts at 1928, 39.
        QTest::newRow("a screen right of the primary one")
            << Rect{1920, 0, 1366, 728} << Rect{1928, 39, 1264, 681};
        // y 10 lies above the area's top of 40, so the frame starts at 40 and the client at 71.
        QTest::newRow("a task bar at the top") << Rect{0, 40, 1280, 1000} << Rect{8, 71, 1264, 681};
        // An empty area still gives the border offsets, with zero size rather than a negative one.
        QTest::newRow("no area at all") << Rect{0, 0, 0, 0} << Rect{8, 31, 0, 0};
    }
    void firstWindowStaysOnTheAvailableArea() {
        QFETCH(Rect, available);
        QFETCH(Rect, client);
        QCOMPARE(HostRules::firstClientGeometry({10, 10, 1280, 720}, {8, 31, 8, 8}, available),
                 client);
    }

    // The screen's own pixels behind a logical length are known only to within a rounding, so a
    // length is kept that fits the fewest of them.
    void lengthsStayWithinTheScreensPixels_data() {
        QTest::addColumn<int>("logical");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("fits");
        QTest::newRow("1366 px at 100 %") << 1366 << 1.0 << 1366;
        // 911 times 1.5 is 1366.5, which may round to 1367 device pixels, one too many, so 910 is
        // kept.
        QTest::newRow("1366 px at 150 %: 911 rounds up") << 911 << 1.5 << 910;
        QTest::newRow("768 px at 150 %: exact") << 512 << 1.5 << 512;
        QTest::newRow("1366 px at 125 %") << 1093 << 1.25 << 1093;
        QTest::newRow("1024 px at 150 %") << 683 << 1.5 << 682;
        // 617 times 1.75 is 1079.75, which may be 1080 pixels; 616 times 1.75 is exactly 1078.
        QTest::newRow("1079 to 1080 px at 175 %") << 617 << 1.75 << 616;
        QTest::newRow("nothing") << 0 << 1.5 << 0;
    }
    void lengthsStayWithinTheScreensPixels() {
        QFETCH(int, logical);
        QFETCH(double, ratio);
        QFETCH(int, fits);
        QCOMPARE(HostRules::withinDevicePixels(logical, ratio), fits);
    }

    void titleBarThemeFollowsAppsUseLightTheme() {
        // Zero means dark, any other value means light, and no value leaves the choice open.
        QCOMPARE(HostRules::useDarkTitleBar(0u), std::optional<bool>(true));
        QCOMPARE(HostRules::useDarkTitleBar(1u), std::optional<bool>(false));
        QCOMPARE(HostRules::useDarkTitleBar(7u), std::optional<bool>(false));
        QCOMPARE(HostRules::useDarkTitleBar(std::nullopt), std::optional<bool>());
    }

    void moduleArgumentsDropProgramPathAndKeepBlanks() {
        // The first entry is the program path and is dropped; empty entries and spaces inside an
        // entry are kept, and text is passed as UTF-8.
        const QStringList process{QStringLiteral("C:/app/tovalin_base.exe"), QStringLiteral("a"),
                                  QStringLiteral("b c"), QString(), QStringLiteral("ゲーム")};
        const auto arguments = HostRules::moduleArguments(process);
        QCOMPARE(arguments.size(), size_t(4));
        QCOMPARE(arguments[0], QByteArray("a"));
        QCOMPARE(arguments[1], QByteArray("b c"));
        QCOMPARE(arguments[2], QByteArray());
        QCOMPARE(arguments[3], QStringLiteral("ゲーム").toUtf8());
    }

    // A lone high or lone low surrogate has no UTF-8 form, so its argument becomes empty rather
    // than dropped, and later arguments keep their positions.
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
        // Only the program, or no list at all, gives no arguments.
        QVERIFY(HostRules::moduleArguments({QStringLiteral("prog")}).empty());
        QVERIFY(HostRules::moduleArguments({}).empty());
    }
};

// The rules need no application object.
QTEST_APPLESS_MAIN(HostRulesTest)
#include "host_rules_test.moc"
