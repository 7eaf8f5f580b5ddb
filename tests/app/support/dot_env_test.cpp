/*
 * Tests DotEnv's parsing of key-value text, that a loaded DotEnv answers only from what it loaded
 * and not from the process environment, and that reading before any load, or loading a missing or
 * comment-only file, throws.
 */
#include "support/dot_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class DotEnvTest : public QObject {
    Q_OBJECT
private slots:
    void parsesKeyValueLines() {
        // The input mixes a comment, a blank line, padded key and value, a quoted value holding
        // '#', an export prefix, a line with no '=', an empty key and an empty value.
        const auto values = DotEnv::parse(QStringLiteral(
            "# comment\nAPI_BASE_URL=http://h:1/api?a=b\n\n  APP_ENVIRONMENT = staging \n"
            "QUOTED=\"with # hash\"\nexport EXPORTED=yes\nnot a pair\n=novalue\nEMPTY=\n"));
        // Only the first '=' splits the line, so the '=' in the query stays in the value.
        QCOMPARE(values.value(QStringLiteral("API_BASE_URL")),
                 QStringLiteral("http://h:1/api?a=b"));
        QCOMPARE(values.value(QStringLiteral("APP_ENVIRONMENT")), QStringLiteral("staging"));
        QCOMPARE(values.value(QStringLiteral("QUOTED")), QStringLiteral("with # hash"));
        QCOMPARE(values.value(QStringLiteral("EXPORTED")), QStringLiteral("yes"));
        QVERIFY(values.contains(QStringLiteral("EMPTY")));
        // Five pairs: "not a pair" and "=novalue" add nothing, while EMPTY counts although its
        // value is empty.
        QCOMPARE(values.size(), 5);
    }

    void processEnvironmentIsNotMerged() {
        // Set in the process before the load, yet get still answers nullopt for it.
        qputenv("TOVALIN_ONLY_IN_PROCESS_ENV", "1");
        DotEnv env;
        env.loadFromString(QStringLiteral("A=1"));
        QCOMPARE(env.get(QStringLiteral("TOVALIN_ONLY_IN_PROCESS_ENV")), std::nullopt);
        QCOMPARE(env.get(QStringLiteral("A")), std::optional<QString>(QStringLiteral("1")));
    }

    void unloadedOrBadFileFails() {
        DotEnv env;
        QVERIFY_THROWS_EXCEPTION(NotInitializedError, env.get(QStringLiteral("A")));
        QTemporaryDir dir;
        // A path with no file throws EnvFileError.
        QVERIFY_THROWS_EXCEPTION(EnvFileError, env.load(dir.filePath(QStringLiteral(".env"))));
        QFile empty(dir.filePath(QStringLiteral("empty.env")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.write("# only a comment\n");
        empty.close();
        // A file holding only a comment also throws, and after both failures the DotEnv is still
        // not initialized.
        QVERIFY_THROWS_EXCEPTION(EnvFileError, env.load(empty.fileName()));
        QVERIFY(!env.isInitialized());
    }
};

QTEST_GUILESS_MAIN(DotEnvTest)
#include "dot_env_test.moc"
