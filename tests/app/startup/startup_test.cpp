// The module's start-up in process: configuration, restored language, first screen, router,
// lock file and the two ways a start ends early.

#include "app.h"
#include "app_main.h"
#include "data/app_storage.h"
#include "data/logger/logger.h"
#include "l10n/s.h"
#include "providers.h"
#include "router.h"
#include "support/app_paths.h"
#include "support/dot_env.h"
#include "support/process_exit.h"
#include "support/task_runner.h"
#include "support/user_folders.h"
#include "view/page/profile_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {
const QByteArray kWebSites = "PRODUCT_WEBSITE_URL=https://base.example.test\n"
                             "MAKER_WEBSITE_URL=https://www.example.test\n";
const QByteArray kEnv = "API_BASE_URL=http://127.0.0.1:9\nAPP_ENVIRONMENT=local\n"
                        "APP_LOG_PATH_SEGMENT=segment\n" +
                        kWebSites;
} // namespace

class StartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::UserFolders> folders_;
    QTemporaryDir assets_;
    QTemporaryDir workDir_;
    std::optional<int> exitCode_;
    bool firstFrame_ = false;

    void writeEnv(const QByteArray& text) {
        QFile file(assets_.path() + QStringLiteral("/.env"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Starts the module as the host does and waits for the first screen or an exit request.
    std::unique_ptr<RootView> start() {
        firstFrame_ = false;
        std::unique_ptr<RootView> root(appMain({assets_.path(), [this] { firstFrame_ = true; }}));
        [[maybe_unused]] const bool settled =
            QTest::qWaitFor([this] { return firstFrame_ || exitCode_.has_value(); }, 15000);
        return root;
    }

    QString lockFile() const { return workDir_.path() + QStringLiteral("/app_lock_file.lock"); }

private slots:
    void initTestCase() {
        // The default store asks the credential store for its key: never the real one.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // A failed start ends at once; one test below looks at its window.
        qputenv("TOVALIN_START_FAILURE_WINDOW", "0");
        folders_ = std::make_unique<TestSupport::UserFolders>();
        const QString buildAssets = TestSupport::useBuildAssets();
        QDir().mkpath(assets_.path() + QStringLiteral("/l10n"));
        const auto catalogues = QDir(buildAssets + QStringLiteral("/l10n")).entryList(QDir::Files);
        for (const QString& name : catalogues)
            QFile::copy(buildAssets + QStringLiteral("/l10n/") + name,
                        assets_.path() + QStringLiteral("/l10n/") + name);
        QVERIFY(QDir::setCurrent(workDir_.path()));
        ProcessExit::setHandler([this](int code) { exitCode_ = code; });
    }

    void init() {
        exitCode_.reset();
        writeEnv(kEnv);
        dotenv().loadFromString(QString::fromUtf8(kEnv));
    }

    // Every start meets a fresh login session, as a new process does.
    void cleanup() { Providers::setInstance(nullptr); }

    void cleanupTestCase() { ProcessExit::setHandler({}); }

    void restoresStoredLanguage_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("unknownError");
        const QString english = QStringLiteral("An error has occurred. Please try again later");
        const QString japanese =
            QStringLiteral("エラーが発生しました。しばらく経ってから再度お試しください。");
        QTest::newRow("none") << std::optional<QString>() << Language::ENGLISH << english;
        QTest::newRow("JAPANESE") << std::optional<QString>(QStringLiteral("JAPANESE"))
                                  << Language::JAPANESE << japanese;
        QTest::newRow("ENGLISH") << std::optional<QString>(QStringLiteral("ENGLISH"))
                                 << Language::ENGLISH << english;
        QTest::newRow("other case")
            << std::optional<QString>(QStringLiteral("Japanese")) << Language::ENGLISH << english;
        QTest::newRow("trailing blank")
            << std::optional<QString>(QStringLiteral("JAPANESE ")) << Language::ENGLISH << english;
    }
    void restoresStoredLanguage() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(Language, language);
        QFETCH(QString, unknownError);
        TestSupport::runTask(AppStorage::write(QStringLiteral("key.language"), stored));

        auto root = start();
        QVERIFY(firstFrame_);
        QVERIFY(!exitCode_);
        QVERIFY(root->app());
        QCOMPARE(root->app()->language(), language);
        QCOMPARE(QLocale().name().left(2), LanguageExt::localeCode(language));
        QCOMPARE(S::current().error__unknown(), unknownError);
        // Nothing answers at the configured address: the session cannot load its account.
        QTRY_COMPARE(App::router().location(), QStringLiteral("/unreachable"));
        QCOMPARE(App::router().currentPage()->objectName(),
                 QStringLiteral("ServiceUnreachablePage"));
        QCOMPARE(QApplication::font().families().constFirst(), QStringLiteral("SmartFontUI"));

        // The lock file lies in the working directory while the module runs and goes with it.
        QVERIFY(QFile::exists(lockFile()));
        root.reset();
        QVERIFY(!QFile::exists(lockFile()));
        QVERIFY(!App::router().hasContext());
    }

    void routerReplacesScreens() {
        auto root = start();
        QVERIFY(firstFrame_);
        Router& router = App::router();
        auto* navigator = root->findChild<QStackedWidget*>(QStringLiteral("navigator"));
        QVERIFY(navigator);

        struct Case {
            QString location;
            QString page;
            std::optional<bool> firstLogin;
        };
        const Case cases[] = {
            {QStringLiteral("/profile?isFirstLogin=true"), QStringLiteral("ProfilePage"), true},
            {QStringLiteral("/profile"), QStringLiteral("ProfilePage"), false},
            {QStringLiteral("/profile?isFirstLogin=TRUE"), QStringLiteral("ProfilePage"), false},
            {QStringLiteral("/login"), QStringLiteral("LoginPage"), {}},
            {QStringLiteral("/check-policy"), QStringLiteral("PolicyCheckPage"), {}},
            {QStringLiteral("/maintenance"), QStringLiteral("MaintenancePage"), {}},
            {QStringLiteral("/somewhere-else"), QStringLiteral("HomePage"), {}},
            {QStringLiteral("/"), QStringLiteral("HomePage"), {}},
        };
        for (const Case& c : cases) {
            router.go(c.location);
            QCOMPARE(router.location(), c.location);
            QCOMPARE(router.currentPage()->objectName(), c.page);
            QCOMPARE(navigator->count(), 1); // replaced, never stacked
            if (c.firstLogin)
                QCOMPARE(qobject_cast<ProfilePage*>(router.currentPage())->isFirstLogin(),
                         *c.firstLogin);
        }
        // The same location again keeps the screen as it is.
        QWidget* home = router.currentPage();
        router.go(QStringLiteral("/"));
        QCOMPARE(router.currentPage(), home);
        QCOMPARE(navigator->count(), 1);
    }

    void failingConfigurationEndsStart() {
        QVERIFY(QFile::remove(assets_.path() + QStringLiteral("/.env")));
        auto root = start();
        QCOMPARE(exitCode_, std::optional<int>(1));
        QVERIFY(!firstFrame_);
        QVERIFY(!root->app());
        QVERIFY(!QFile::exists(lockFile()));
    }

    // The base URL decides where logins and tokens go, the web sites where staff reset a
    // password and read the privacy policy: anything but an absolute http(s) URL with a host, or
    // plain http outside the local environment, ends the start naming the key.
    void configurationIsChecked_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // empty: the key is left out
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("starts");
        const QString base = QStringLiteral("API_BASE_URL");
        QTest::newRow("not a url")
            << base << QStringLiteral("not a url") << QStringLiteral("local") << false;
        QTest::newRow("ftp") << base << QStringLiteral("ftp://127.0.0.1/")
                             << QStringLiteral("local") << false;
        QTest::newRow("no scheme")
            << base << QStringLiteral("127.0.0.1:8787") << QStringLiteral("local") << false;
        QTest::newRow("no host") << base << QStringLiteral("http:///v1") << QStringLiteral("local")
                                 << false;
        QTest::newRow("http in staging") << base << QStringLiteral("http://api.example.test")
                                         << QStringLiteral("staging") << false;
        QTest::newRow("http in production") << base << QStringLiteral("http://api.example.test")
                                            << QStringLiteral("production") << false;
        QTest::newRow("http in local")
            << base << QStringLiteral("http://127.0.0.1:9") << QStringLiteral("local") << true;
        QTest::newRow("https in production") << base << QStringLiteral("https://127.0.0.1:9/api")
                                             << QStringLiteral("production") << true;
        QTest::newRow("unknown environment")
            << base << QStringLiteral("https://127.0.0.1:9") << QStringLiteral("test") << false;
        for (const char* site : {"PRODUCT_WEBSITE_URL", "MAKER_WEBSITE_URL"}) {
            const QString key = QString::fromLatin1(site);
            QTest::addRow("%s missing", site)
                << key << QString() << QStringLiteral("local") << false;
            QTest::addRow("%s not a url", site)
                << key << QStringLiteral("www.example.test") << QStringLiteral("local") << false;
            QTest::addRow("%s http in production", site)
                << key << QStringLiteral("http://www.example.test") << QStringLiteral("production")
                << false;
            QTest::addRow("%s http in local", site)
                << key << QStringLiteral("http://127.0.0.1:9") << QStringLiteral("local") << true;
        }
        // The proxy: an http URL with a host and a port, nothing else; absent means the system's
        // settings.
        const QString proxy = QStringLiteral("HTTP_PROXY_URL");
        const auto proxyRow = [&](const char* name, const char* value, bool starts) {
            QTest::addRow("proxy %s", name)
                << proxy << QString::fromLatin1(value) << QStringLiteral("production") << starts;
        };
        proxyRow("absent", "", true);
        proxyRow("host and port", "http://proxy.example.test:3128", true);
        proxyRow("no port", "http://proxy.example.test", false);
        proxyRow("no scheme", "proxy.example.test:3128", false);
        proxyRow("https", "https://proxy.example.test:3128", false);
        proxyRow("socks", "socks5://proxy.example.test:1080", false);
        proxyRow("user and password", "http://it:secret@proxy.example.test:3128", false);
        proxyRow("a path", "http://proxy.example.test:3128/cache", false);
    }
    void configurationIsChecked() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, environment);
        QFETCH(bool, starts);
        const bool https = environment != QLatin1String("local");
        QMap<QString, QString> entries{
            {QStringLiteral("API_BASE_URL"),
             https ? QStringLiteral("https://127.0.0.1:9") : QStringLiteral("http://127.0.0.1:9")},
            {QStringLiteral("APP_ENVIRONMENT"), environment},
            {QStringLiteral("APP_LOG_PATH_SEGMENT"), QStringLiteral("segment")},
            {QStringLiteral("PRODUCT_WEBSITE_URL"), QStringLiteral("https://base.example.test")},
            {QStringLiteral("MAKER_WEBSITE_URL"), QStringLiteral("https://www.example.test")}};
        if (value.isEmpty())
            entries.remove(key);
        else
            entries[key] = value;
        QByteArray text;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            text += it.key().toUtf8() + '=' + it.value().toUtf8() + '\n';
        writeEnv(text);
        auto root = start();
        if (starts) {
            QVERIFY(firstFrame_);
            QVERIFY(!exitCode_);
            if (key == u"HTTP_PROXY_URL") {
                // Every request of the process goes through it, or through the system's settings.
                QCOMPARE(QNetworkProxyFactory::usesSystemConfiguration(), value.isEmpty());
                if (!value.isEmpty()) {
                    const QNetworkProxy applied = QNetworkProxy::applicationProxy();
                    QCOMPARE(applied.type(), QNetworkProxy::HttpProxy);
                    QCOMPARE(applied.hostName(), QStringLiteral("proxy.example.test"));
                    QCOMPARE(applied.port(), quint16(3128));
                }
            }
            return;
        }
        QCOMPARE(exitCode_, std::optional<int>(1));
        QVERIFY(!firstFrame_);
        QVERIFY(!root->app());
        // What the start prints before it ends names the key at fault.
        const QString named =
            environment == QLatin1String("test") ? QStringLiteral("APP_ENVIRONMENT") : key;
        try {
            loadConfiguration();
            QFAIL("the configuration was accepted");
        } catch (const StartupError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(named), e.what());
        }
    }

    // A store that cannot be used at all is no damaged store to reset: the start ends.
    void unusableStoreEndsStart_data() {
        QTest::addColumn<QString>("folderInTheWay");
        QTest::newRow("store path is a folder") << AppStorage::defaultFilePath();
        QTest::newRow("key path is a folder") << AppPaths::configDir() + u"/settings.key";
    }
    void unusableStoreEndsStart() {
        QFETCH(QString, folderInTheWay);
#ifdef Q_OS_WIN
        if (folderInTheWay.endsWith(u"settings.key"))
            QSKIP("the key lives in the Credential Manager there; no key file is read");
#endif
        // As in a new process: nothing of the store is known yet.
        AppStorage::setStore(nullptr);
        QFile::remove(folderInTheWay);
        QVERIFY(QDir().mkpath(folderInTheWay));
        auto root = start();
        QCOMPARE(exitCode_, std::optional<int>(1));
        QVERIFY(!firstFrame_);
        QVERIFY(!root->app());
        QVERIFY(QFileInfo(folderInTheWay).isDir());
        root.reset();
        QVERIFY(QDir(folderInTheWay).removeRecursively());
        // The next start begins without a store or key.
        QFile::remove(AppStorage::defaultFilePath());
        QFile::remove(AppPaths::configDir() + u"/settings.key");
        AppStorage::setStore(nullptr);
    }

    // Started from the menu nobody reads standard error: the reason is shown in a window, and the
    // process ends with 1 when it is closed.
    void failedStartIsShownInAWindow() {
        qunsetenv("TOVALIN_START_FAILURE_WINDOW");
        writeEnv("APP_ENVIRONMENT=local\n");
        auto root = start();
        const auto shownBox = [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == u"startFailureBox" && widget->isVisible())
                    return qobject_cast<QMessageBox*>(widget);
            }
            return static_cast<QMessageBox*>(nullptr);
        };
        QTRY_VERIFY(shownBox());
        QMessageBox* box = shownBox();
        qputenv("TOVALIN_START_FAILURE_WINDOW", "0");
        QVERIFY(box->informativeText().contains(QStringLiteral("API_BASE_URL")));
        QVERIFY(!exitCode_);
        box->button(QMessageBox::Ok)->click();
        QTRY_COMPARE(exitCode_, std::optional<int>(1));
    }

    void lockFileThatCannotBeCreatedEndsWithZero() {
        QVERIFY(QDir(workDir_.path()).mkdir(QStringLiteral("app_lock_file.lock")));
        QStringList entries;
        log().setFilter([](Logger::Level) { return true; });
        log().setOutput([&entries](Logger::Level, const QString& text) { entries << text; });
        auto root = start();
        QTRY_COMPARE(exitCode_, std::optional<int>(0));
        resetLoggers();
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries.constFirst().contains(QStringLiteral("INFO")));
        root.reset();
        QVERIFY(QDir(workDir_.path()).rmdir(QStringLiteral("app_lock_file.lock")));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
