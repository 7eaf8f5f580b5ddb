#include "data/logger/logger.h"
#include "support/dot_env.h"

#include <QTest>

class LoggerTest : public QObject {
    Q_OBJECT

    QStringList captured_;

    void capture(Logger& logger) {
        logger.setOutput([this](Logger::Level, const QString& text) { captured_ << text; });
    }

private slots:
    void init() {
        captured_.clear();
        dotenv().clear();
        resetLoggers();
    }
    void cleanup() {
        dotenv().clear();
        resetLoggers();
    }

    void developmentFilterDecidesPerEvent_data() {
        QTest::addColumn<std::optional<QString>>("env");
        QTest::addColumn<bool>("passes");
        QTest::newRow("before .env is loaded") << std::optional<QString>() << false;
        QTest::newRow("delivered configuration")
            << std::optional<QString>(QStringLiteral("API_BASE_URL=x\nAPP_ENVIRONMENT=production"))
            << false;
        QTest::newRow("switch off") << std::optional<QString>(QStringLiteral(
                                           "APP_ENVIRONMENT=local\nAPP_DEVELOPMENT_LOGGING=false"))
                                    << false;
        QTest::newRow("development") << std::optional<QString>(QStringLiteral(
                                            "APP_ENVIRONMENT=local\nAPP_DEVELOPMENT_LOGGING=true"))
                                     << true;
    }
    void developmentFilterDecidesPerEvent() {
        QFETCH(std::optional<QString>, env);
        QFETCH(bool, passes);
        if (env)
            dotenv().loadFromString(*env);
        capture(log());
        capture(apiOutput());
        log().debug(QStringLiteral("d"));
        log().info(QStringLiteral("i"));
        log().error(QStringLiteral("e"), QStringLiteral("failure"), QStringLiteral("#0 main"));
        apiOutput().error(QStringLiteral("forwarded"));
        QCOMPARE(captured_.size(), passes ? 4 : 0);
        QCOMPARE(log().passes(Logger::Level::Debug), passes);
        QCOMPARE(apiOutput().passes(Logger::Level::Error), passes);
    }

    void framedLayoutHoldsLevelMessageErrorAndStack() {
        const QString text =
            Logger::format(Logger::Level::Error, QStringLiteral("line one\nline two"),
                           QStringLiteral("TovalinException(errorCode: null)"),
                           QStringLiteral("#0 first\n#1 second"));
        const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.first().startsWith(u'┌'));
        QVERIFY(lines.last().startsWith(u'└'));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("│ ERROR  ")));
        // Every line between the rules is inside the frame.
        for (qsizetype i = 1; i + 1 < lines.size(); ++i)
            QVERIFY2(lines.at(i).startsWith(u'│') || lines.at(i).startsWith(u'├'),
                     qPrintable(lines.at(i)));
        const qsizetype message = lines.indexOf(QStringLiteral("│ line one"));
        const qsizetype error =
            lines.indexOf(QStringLiteral("│ TovalinException(errorCode: null)"));
        const qsizetype stack = lines.indexOf(QStringLiteral("│ #0 first"));
        QVERIFY(message > 0 && error > message && stack > error);
        QCOMPARE(lines.at(message + 1), QStringLiteral("│ line two"));
        QVERIFY(lines.at(error - 1).startsWith(u'├'));
        QVERIFY(lines.at(stack - 1).startsWith(u'├'));

        const QString plain = Logger::format(Logger::Level::Info, QStringLiteral("m"), {}, {});
        QCOMPARE(plain.count(u'├'), 1);
        QVERIFY(plain.contains(QStringLiteral("│ INFO  ")));
    }
};

QTEST_GUILESS_MAIN(LoggerTest)
#include "logger_test.moc"
