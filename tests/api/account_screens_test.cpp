// The account screens as a person uses them, offscreen, against the demo service: login,
// resuming with a stored login, the policy and maintenance scenarios.

#include "api_test_environment.h"

#include "app.h"
#include "app_main.h"
#include "data/app_context.h"
#include "data/app_storage.h"
#include "data/encrypted_store.h"
#include "data/network_proxy.h"
#include "exception_handler.h"
#include "l10n/s.h"
#include "providers.h"
#include "router.h"
#include "support/async.h"
#include "support/copy_directory.h"
#include "support/fixed_keys_provider.h"
#include "support/task_runner.h"
#include "support/user_folders.h"
#include "url_opener.h"
#include "utils.h"
#include "view/component/game/launch_button.h"
#include "view/component/language_change_modal.h"
#include "view/component/link_text.h"
#include "view/component/my_alert_dialog.h"
#include "view/component/switch_user/app_user_list.h"
#include "view/component/switch_user/app_user_list_modal.h"
#include "view/component/tovalin_text_field.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"
#include "view/notifier/menu_bar_state_notifier.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class AccountScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestEnvironment> env_;
    QTemporaryDir workDir_;
    QList<QUrl> opened_;

    std::unique_ptr<App> startApp(Language language = Language::ENGLISH) {
        auto app = std::make_unique<App>(language);
        app->resize(1280, 720);
        app->show();
        return app;
    }

    static QString location() { return Router::instance().location(); }
    static QWidget* page() { return Router::instance().currentPage(); }

    static QStringList alertTexts(QWidget* root) {
        QStringList texts;
        const auto dialogs = root->window()->findChildren<MyAlertDialog*>();
        for (auto* dialog : dialogs) {
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("alertText")))
                texts << label->text();
        }
        return texts;
    }

    static void closeAlerts(QWidget* root) {
        const auto dialogs = root->window()->findChildren<MyAlertDialog*>();
        for (auto* dialog : dialogs)
            dialog->close();
        QTest::qWait(10);
    }

    static void typeLogin(const QString& email, const QString& password) {
        auto* emailField = page()->findChild<TovalinTextField*>(QStringLiteral("loginEmailField"));
        auto* passwordField =
            page()->findChild<TovalinTextField*>(QStringLiteral("loginPasswordField"));
        QVERIFY(emailField && passwordField);
        emailField->clear();
        passwordField->clear();
        QTest::keyClicks(emailField, email);
        QTest::keyClicks(passwordField, password);
    }

    // Starts the module as the host does, against `baseUrl`; returns the root and, once the module
    // reported its first frame, the location it showed then. The window is shown at once, or as
    // the host shows it: once the first frame is reported.
    std::unique_ptr<RootView> startModule(const QString& baseUrl,
                                          std::optional<QString>& locationAtFirstFrame,
                                          bool showAtFirstFrame = false) {
        const QString assets = workDir_.path() + QStringLiteral("/assets");
        QDir(assets).removeRecursively();
        TestSupport::copyDirectory(TestSupport::useBuildAssets(), assets);
        QFile env(assets + QStringLiteral("/.env"));
        if (!env.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return nullptr;
        env.write(ScreenTestEnvironment::configuration(baseUrl).toUtf8());
        env.close();
        auto view = std::make_shared<QPointer<RootView>>();
        std::unique_ptr<RootView> root(
            appMain({assets, [&locationAtFirstFrame, showAtFirstFrame, view] {
                         locationAtFirstFrame = location();
                         // Queued, as the host does; the root may not even be returned yet.
                         if (showAtFirstFrame)
                             QTimer::singleShot(0, [view] {
                                 if (*view)
                                     (*view)->show();
                             });
                     }}));
        *view = root.get();
        root->resize(1280, 720);
        if (!showAtFirstFrame)
            root->show();
        return root;
    }

    static void click(const QString& objectName) {
        auto* button = page()->findChild<QAbstractButton*>(objectName);
        QVERIFY2(button, qPrintable(objectName));
        QVERIFY2(button->isEnabled(), qPrintable(objectName));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The home screen's catalogue and criteria are asked for once when an account is loaded.
    void verifyCatalogueLoadedOnce() {
        const auto& games = Providers::instance().gameListNotifier().state();
        QTRY_VERIFY(!games.games.isEmpty() && !games.sensors.isEmpty() && !games.moves.isEmpty() &&
                    !games.bodyParts.isEmpty());
        // Time for a second round of requests to show, had one been sent.
        QTest::qWait(300);
        // (The player's profile form asks for the body parts on its own.)
        for (const char* path : {"/v1/games/search", "/v1/sensors", "/v1/moves"})
            QVERIFY2(env_->server().requests(QStringLiteral("GET"), QLatin1String(path)).size() ==
                         1,
                     path);
    }

private slots:
    void initTestCase() { QVERIFY(QDir::setCurrent(workDir_.path())); }

    void init() {
        env_ = std::make_unique<ScreenTestEnvironment>();
        opened_.clear();
        UrlOpener::setHandler([this](const QUrl& url) {
            opened_ << url;
            return true;
        });
    }

    void cleanup() {
        UrlOpener::setHandler({});
        env_.reset();
    }

    void loginFromScratchAndResume() {
        auto app = startApp();
        // No stored login: the session's first request is refused and the login screen shows.
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/login"), 5000);
        // No language stored: the language list is offered once.
        QTRY_VERIFY(app->window()->findChild<LanguageChangeModal*>());
        closeAlerts(app.get());
        QCOMPARE(page()->findChild<QLabel*>(QStringLiteral("versionLine"))->text(),
                 QStringLiteral("Version 3.1.02"));

        typeLogin(env_->server().demoEmail(), QStringLiteral("wrong"));
        click(QStringLiteral("loginButton"));
        QTRY_COMPARE(alertTexts(app.get()),
                     QStringList{QStringLiteral("Wrong email or password.")});
        QCOMPARE(location(), QStringLiteral("/login"));
        closeAlerts(app.get());

        typeLogin(env_->server().demoEmail(), env_->server().demoPassword());
        click(QStringLiteral("loginButton"));
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/"), 5000);
        const auto& state = Providers::instance().loginUserNotifier().state();
        QVERIFY(state.user && state.user->workplace);
        QCOMPARE(state.passwordController->text(), QString());
        QVERIFY(TestSupport::runTask(AppContext::auth()));
        verifyCatalogueLoadedOnce();

        // A restart resumes with the stored login, without asking.
        app.reset();
        Providers::setInstance(std::make_unique<Providers>());
        env_->server().clearRequests();
        auto again = startApp();
        QTRY_VERIFY_WITH_TIMEOUT(Providers::instance().loginUserNotifier().state().user, 5000);
        QCOMPARE(location(), QStringLiteral("/"));
        verifyCatalogueLoadedOnce();
    }

    // A screen reader or voice control fills the form and presses the button through the
    // accessibility interface only.
    void loginThroughAccessibility() {
        auto app = startApp();
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/login"), 5000);
        QTRY_VERIFY(app->window()->findChild<LanguageChangeModal*>());
        closeAlerts(app.get());

        const auto accessible = [](const QString& objectName) {
            auto* widget = page()->findChild<QWidget*>(objectName);
            return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        };
        QAccessibleInterface* email = accessible(QStringLiteral("loginEmailField"));
        QAccessibleInterface* password = accessible(QStringLiteral("loginPasswordField"));
        QAccessibleInterface* button = accessible(QStringLiteral("loginButton"));
        QVERIFY(email && password && button && button->actionInterface());
        QVERIFY(!email->text(QAccessible::Name).isEmpty());
        email->setText(QAccessible::Value, env_->server().demoEmail());
        password->editableTextInterface()->replaceText(0, 0, env_->server().demoPassword());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/"), 5000);
        QCOMPARE(alertTexts(app.get()), QStringList());
        QTRY_VERIFY(Providers::instance().loginUserNotifier().state().user);
    }

    // Keyboard alone: the login screen starts in the ID field, with or without the language list
    // over it at the first start. Started as the host starts the module: its view, which takes the
    // keyboard in the host's window, is shown with the first frame.
    void loginScreenStartsInTheIdField_data() {
        QTest::addColumn<bool>("languageStored");
        QTest::newRow("first start: the language list comes first") << false;
        QTest::newRow("language stored") << true;
    }
    void loginScreenStartsInTheIdField() {
        QFETCH(bool, languageStored);
        if (languageStored)
            TestSupport::runTask(AppContext::setLanguage(Language::ENGLISH));
        std::optional<QString> atFirstFrame;
        auto root = startModule(env_->baseUrl(), atFirstFrame, true);
        QVERIFY(root);
        root->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(root->isVisible(), 5000);
        QVERIFY(QTest::qWaitForWindowActive(root.get()));
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/login"), 5000);
        auto* email = page()->findChild<QWidget*>(QStringLiteral("loginEmailField"));
        QVERIFY(email);
        if (!languageStored) {
            QTRY_VERIFY(root->findChild<LanguageChangeModal*>());
            QTRY_VERIFY(root->findChild<LanguageChangeModal*>()->isVisible());
            QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
            QTRY_VERIFY(!root->findChild<LanguageChangeModal*>());
        }
        QTRY_COMPARE(QApplication::focusWidget(), email);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
        QCOMPARE(static_cast<QLineEdit*>(email)->text(), QStringLiteral("abc"));
    }

    // Enter presses the focused button as Space does: the alert's cross, the notices' OK, the
    // language list's entries and the login button.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        const std::pair<const char*, int> keys[] = {
            {"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
        for (const char* button :
             {"alertCloseButton", "informationOkButton", "languageJapanese", "loginButton"}) {
            for (const auto& [name, key] : keys)
                QTest::addRow("%s, %s", button, name) << QString::fromLatin1(button) << key;
        }
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        const bool home = button == u"informationOkButton";
        // The home screen opens the demo's important notice by itself.
        if (home)
            env_->storeLogin(100);
        auto app = startApp();
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        QTRY_COMPARE_WITH_TIMEOUT(location(), home ? QStringLiteral("/") : QStringLiteral("/login"),
                                  5000);
        LoginUserNotifier& session = Providers::instance().loginUserNotifier();
        if (!home && button != u"languageJapanese") {
            QTRY_VERIFY(app->window()->findChild<LanguageChangeModal*>());
            closeAlerts(app.get());
        }
        if (button == u"alertCloseButton")
            QVERIFY(utils::showAlert(QStringLiteral("Something to read"), page()));
        if (button == u"loginButton")
            typeLogin(env_->server().demoEmail(), env_->server().demoPassword());
        QAbstractButton* target = nullptr;
        QTRY_VERIFY((target = app->findChild<QAbstractButton*>(button)) && target->isVisible());
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);

        QTest::keyClick(app->windowHandle(), Qt::Key(key));
        if (button == u"alertCloseButton")
            QTRY_COMPARE(alertTexts(app.get()), QStringList());
        else if (button == u"informationOkButton")
            QTRY_VERIFY(
                !app->findChild<QWidget*>(QStringLiteral("informationListModal")) ||
                !app->findChild<QWidget*>(QStringLiteral("informationListModal"))->isVisible());
        else if (button == u"languageJapanese")
            QTRY_COMPARE(session.state().language, std::optional<Language>(Language::JAPANESE));
        else
            QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/"), 5000);
    }

    // After an alert about what a key started, the keyboard is back where it was: in the field
    // or on the button that sent the wrong login.
    void focusReturnsWhereItWasAfterAnAlert_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::newRow("Enter in the password field")
            << QStringLiteral("loginPasswordField") << int(Qt::Key_Return);
        QTest::newRow("Space on the login button")
            << QStringLiteral("loginButton") << int(Qt::Key_Space);
    }
    void focusReturnsWhereItWasAfterAnAlert() {
        QFETCH(QString, from);
        QFETCH(int, key);
        auto app = startApp();
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/login"), 5000);
        QTRY_VERIFY(app->window()->findChild<LanguageChangeModal*>());
        closeAlerts(app.get());
        typeLogin(env_->server().demoEmail(), QStringLiteral("wrong"));
        auto* control = page()->findChild<QWidget*>(from);
        QVERIFY(control);
        control->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), control);

        QTest::keyClick(app->windowHandle(), Qt::Key(key));
        QTRY_COMPARE(alertTexts(app.get()),
                     QStringList{QStringLiteral("Wrong email or password.")});
        QTRY_VERIFY(
            app->window()->findChild<MyAlertDialog*>()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(app->windowHandle(), Qt::Key_Escape);
        QTRY_COMPARE(alertTexts(app.get()), QStringList());
        QTRY_COMPARE(QApplication::focusWidget(), control);
    }

    // The window appears with the screen the session's first answer leads to, not with a home
    // frame that is replaced a moment later; with a stored login the home screen comes at once.
    void firstFrameShowsWhereTheFirstAnswerLeads_data() {
        QTest::addColumn<bool>("storedLogin");
        QTest::addColumn<bool>("maintenance");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no login") << false << false << QStringLiteral("/login");
        QTest::newRow("stored login") << true << false << QStringLiteral("/");
        QTest::newRow("no login, maintenance") << false << true << QStringLiteral("/maintenance");
    }
    void firstFrameShowsWhereTheFirstAnswerLeads() {
        QFETCH(bool, storedLogin);
        QFETCH(bool, maintenance);
        QFETCH(QString, expected);
        DevScenario scenario;
        scenario.maintenance = maintenance;
        env_->server().setScenario(scenario);
        if (storedLogin)
            env_->storeLogin(100);
        std::optional<QString> atFirstFrame;
        auto root = startModule(env_->baseUrl(), atFirstFrame);
        QVERIFY(root);
        QTRY_VERIFY_WITH_TIMEOUT(atFirstFrame.has_value(), 5000);
        QCOMPARE(*atFirstFrame, expected);
        if (storedLogin) {
            // Shown before the account arrived; it fills in afterwards.
            QTRY_VERIFY_WITH_TIMEOUT(Providers::instance().loginUserNotifier().state().user, 5000);
            QCOMPARE(location(), QStringLiteral("/"));
        }
    }

    // A store file that cannot be read is set aside and a fresh store starts. The user learns it
    // from an alert over the screen the start settles on (in the language the UI starts in, the
    // stored one being gone), also when the first answer comes after the window appeared; the
    // platform's error log learns it without any value the file held.
    void damagedStoreIsReportedOverTheFirstScreen_data() {
        QTest::addColumn<int>("firstAnswerDelayMs");
        QTest::newRow("first answer before the window") << 0;
        QTest::newRow("first answer after the window") << 1500;
    }
    void damagedStoreIsReportedOverTheFirstScreen() {
        QFETCH(int, firstAnswerDelayMs);
        const QString token = QStringLiteral("tkn-damaged-store-5521");
        // Written in clear by something else: no store of this program, so its values must not
        // travel anywhere.
        const QByteArray damaged = "{\"local::key.auth\":\"{\\\"token\\\":\\\"" + token.toUtf8() +
                                   "\\\"}\",\"local::key.language\":\"JAPANESE\"}";
        const QString storePath = AppStorage::store()->filePath();
        QVERIFY(QDir().mkpath(QFileInfo(storePath).absolutePath()));
        {
            QFile file(storePath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(damaged), damaged.size());
        }
        if (firstAnswerDelayMs > 0) {
            ScriptedAnswer refused = ScriptedAnswer::error(401, "UNAUTHENTICATED");
            refused.delay = std::chrono::milliseconds(firstAnswerDelayMs);
            refused.times = 1;
            env_->server().setScriptedAnswer(QStringLiteral("GET"), QStringLiteral("/v1/users/me"),
                                             refused);
        }

        std::optional<QString> atFirstFrame;
        auto root = startModule(env_->baseUrl(), atFirstFrame, true);
        QVERIFY(root);
        QTRY_VERIFY_WITH_TIMEOUT(atFirstFrame.has_value(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/login"), 5000);
        QCOMPARE(root->app()->language(), Language::ENGLISH);

        const QString notice = QStringLiteral(
            "The saved settings could not be read and have been reset. Please log in "
            "again.");
        const auto shownNotices = [&root, &notice] {
            int shown = 0;
            for (auto* dialog : root->window()->findChildren<MyAlertDialog*>()) {
                auto* label = dialog->findChild<QLabel*>(QStringLiteral("alertText"));
                if (dialog->isVisible() && label && label->text() == notice)
                    ++shown;
            }
            return shown;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownNotices(), 1, 5000);
        // Settled: nothing replaces the screen or takes the alert away.
        QTest::qWait(300);
        QCOMPARE(location(), QStringLiteral("/login"));
        QCOMPARE(shownNotices(), 1);
        // The language list comes back with the reset; the alert that explains why lies over it.
        auto* languages = root->window()->findChild<LanguageChangeModal*>();
        QVERIFY(languages && languages->isVisible());
        QWidget* top = root->window()->childAt(root->window()->rect().center());
        QVERIFY(top);
        QCOMPARE(top->objectName(), QStringLiteral("alertText"));

        const QStringList aside =
            QDir(QFileInfo(storePath).absolutePath())
                .entryList(QStringList{QStringLiteral("settings.store.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        const auto logEntries = [this] {
            return env_->server().requests(QStringLiteral("POST"),
                                           QStringLiteral("/v1/Jr2WnPbE9kTuM6qA"));
        };
        const auto naming = [&] {
            int count = 0;
            for (const RecordedRequest& entry : logEntries())
                count += entry.body.contains(aside.first().toUtf8()) ? 1 : 0;
            return count;
        };
        QTRY_COMPARE(naming(), 1);
        for (const RecordedRequest& entry : logEntries()) {
            QVERIFY(!entry.body.contains(token.toUtf8()));
            QVERIFY(!entry.body.contains("JAPANESE"));
        }
    }

    // A store written with a key that a start cannot reach (its credential store did not answer)
    // stays as it is: that start runs with its settings in memory and says so once, a login made
    // in it holds for the session only, and the next start that reaches the key resumes with the
    // login stored before.
    void storeOfAKeyNotAtHandWaitsForALaterStart() {
        const QString storePath = AppStorage::store()->filePath();
        const KeyProvider::Key entryKey{KeyProvider::newKey(), KeyProvider::Source::Keychain};
        const KeyProvider::Key fileKey{KeyProvider::newKey(), KeyProvider::Source::KeyFile};
        const auto useKeys = [&storePath](std::vector<KeyProvider::Key> keys) {
            AppStorage::setStore(std::make_shared<EncryptedStore>(
                storePath, std::make_shared<TestSupport::FixedKeysProvider>(std::move(keys))));
        };
        const auto storeBytes = [&storePath] {
            QFile file(storePath);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const auto userRequests = [this] {
            return env_->server().requests(QStringLiteral("GET"), QStringLiteral("/v1/users/me"));
        };
        const auto keyMissingEntries = [this] {
            int count = 0;
            for (const RecordedRequest& entry : env_->server().requests(
                     QStringLiteral("POST"), QStringLiteral("/v1/Jr2WnPbE9kTuM6qA")))
                count += entry.body.contains("SettingsStoreKeyMissing") ? 1 : 0;
            return count;
        };
        useKeys({entryKey});
        const QString token = env_->storeLogin(100)->token;
        const QByteArray written = storeBytes();
        QVERIFY(!written.isEmpty());

        // A start that reaches only a key file of its own.
        useKeys({fileKey});
        qsizetype before = userRequests().size();
        std::optional<QString> atFirstFrame;
        auto root = startModule(env_->baseUrl(), atFirstFrame, true);
        QVERIFY(root);
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/login"), 5000);
        QTRY_VERIFY(userRequests().size() > before);
        QVERIFY(!userRequests().at(before).hasHeader("Authorization"));
        const QString notice = QStringLiteral(
            "The saved settings could not be opened because their key is not available. They are "
            "not lost and will be back at a later start. Changes made now will not be saved.");
        QTRY_VERIFY_WITH_TIMEOUT(alertTexts(root.get()).contains(notice), 5000);
        QCOMPARE(alertTexts(root.get()).count(notice), 1);
        QTRY_COMPARE(keyMissingEntries(), 1);
        QCOMPARE(storeBytes(), written);

        // A login in this start holds for it; the file stays as it was.
        closeAlerts(root.get());
        typeLogin(env_->server().demoEmail(), env_->server().demoPassword());
        click(QStringLiteral("loginButton"));
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/"), 5000);
        const AuthPtr sessionLogin = TestSupport::runTask(AppContext::auth());
        QVERIFY(sessionLogin && sessionLogin->token != token);
        QCOMPARE(storeBytes(), written);
        QCOMPARE(keyMissingEntries(), 1);
        QVERIFY(QDir(QFileInfo(storePath).absolutePath())
                    .entryList(QStringList{QStringLiteral("settings.store.unreadable-*")})
                    .isEmpty());

        // The next start reaches the credential store again and resumes with the stored login.
        root.reset();
        Providers::setInstance(std::make_unique<Providers>());
        useKeys({entryKey, fileKey});
        before = userRequests().size();
        auto again = startModule(env_->baseUrl(), atFirstFrame, true);
        QVERIFY(again);
        QTRY_VERIFY_WITH_TIMEOUT(Providers::instance().loginUserNotifier().state().user, 5000);
        QCOMPARE(location(), QStringLiteral("/"));
        QCOMPARE(userRequests().at(before).header("Authorization"), "Bearer " + token.toLatin1());
        QCOMPARE(alertTexts(again.get()), QStringList());
        QCOMPARE(keyMissingEntries(), 1);
    }

    // A service that takes the connection and never answers holds the window back only briefly;
    // without a stored login the window opens on the login screen.
    void firstFrameDoesNotWaitLongForASilentService() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        std::optional<QString> atFirstFrame;
        auto root = startModule(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()),
                                atFirstFrame);
        QVERIFY(root);
        QTRY_VERIFY_WITH_TIMEOUT(atFirstFrame.has_value(), 5000);
        QCOMPARE(*atFirstFrame, QStringLiteral("/login"));
        QVERIFY(!Providers::instance().loginUserNotifier().hasFirstSyncEnded());

        // Closing the server and the connection ends the request (a retry is refused), so its
        // failure stays in this test.
        QVERIFY(silent.hasPendingConnections());
        silent.pauseAccepting();
        while (QTcpSocket* connection = silent.nextPendingConnection())
            connection->abort();
        silent.close();
        QTRY_VERIFY_WITH_TIMEOUT(Providers::instance().loginUserNotifier().hasFirstSyncEnded(),
                                 5000);
    }

    // The service is gone at start: a screen says so and offers Retry, which keeps the screen
    // while the service stays gone and goes home once it answers again.
    void unreachableServiceOffersRetry() {
        env_->storeLogin(100);
        const quint16 port = env_->server().port();
        env_->server().stop();
        auto app = startApp();
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/unreachable"), 5000);
        QCOMPARE(page()->findChild<QLabel*>(QStringLiteral("unreachableMessage"))->text(),
                 QStringLiteral("The platform service cannot be reached."));
        auto* retry = page()->findChild<QPushButton*>(QStringLiteral("unreachableRetryButton"));
        QVERIFY(retry);
        QCOMPARE(retry->accessibleName(), QStringLiteral("Retry"));
        QCOMPARE(alertTexts(app.get()), QStringList());

        QWidget* shown = page();
        click(QStringLiteral("unreachableRetryButton"));
        QTRY_VERIFY(Providers::instance().loadingStateNotifier().state() == LoadingState{});
        QTest::qWait(50);
        QCOMPARE(location(), QStringLiteral("/unreachable"));
        QCOMPARE(page(), shown);
        QCOMPARE(alertTexts(app.get()), QStringList());

        env_->server().start(port);
        retry->setFocus();
        QTest::keyClick(retry, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/"), 5000);
        QTRY_VERIFY(Providers::instance().loginUserNotifier().state().user);
        QCOMPARE(alertTexts(app.get()), QStringList());
    }

    // Behind a proxy that is down the same screen names the proxy, not the service, in both
    // languages; Retry stays on it while the proxy stays down.
    void proxyDownAtStartIsNamed_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << QStringLiteral("en")
                            << QStringLiteral(
                                   "The proxy server 127.0.0.1 could not be used: it could not be "
                                   "reached or it refused the connection. Please ask the person "
                                   "who looks after this network to check the proxy settings.");
        QTest::newRow("ja") << QStringLiteral("ja")
                            << QStringLiteral("プロキシサーバー 127.0.0.1 を使えませんでした"
                                              "（接続できないか、接続を拒否されました）。ネット"
                                              "ワークの管理者にプロキシの設定を確認してもらって"
                                              "ください。");
    }
    void proxyDownAtStartIsNamed() {
        QFETCH(QString, locale);
        QFETCH(QString, message);
        env_->storeLogin(100);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 proxyPort = closed.serverPort();
        closed.close();
        // The service by a name only a proxy could resolve: every request goes to the proxy.
        ApiTestEnvironment::configure(
            ApiTestEnvironment::configuration(
                QStringLiteral("http://platform.test:%1").arg(env_->server().port())) +
            QStringLiteral("HTTP_PROXY_URL=http://127.0.0.1:%1\n").arg(proxyPort));
        NetworkProxy::configure();
        auto app = startApp(locale == u"ja" ? Language::JAPANESE : Language::ENGLISH);
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/unreachable?proxy=127.0.0.1"), 5000);
        auto* label = page()->findChild<QLabel*>(QStringLiteral("unreachableMessage"));
        QCOMPARE(label->text(), message);
        auto* retry = page()->findChild<QPushButton*>(QStringLiteral("unreachableRetryButton"));
        QCOMPARE(retry->accessibleDescription(), message);
        QCOMPARE(alertTexts(app.get()), QStringList());
        click(QStringLiteral("unreachableRetryButton"));
        QTRY_VERIFY(Providers::instance().loadingStateNotifier().state() == LoadingState{});
        QTRY_COMPARE(location(), QStringLiteral("/unreachable?proxy=127.0.0.1"));
        ApiTestEnvironment::configure(ApiTestEnvironment::configuration(env_->baseUrl()));
        NetworkProxy::configure();
    }

    void policyScenarioLeadsToPolicyScreenAndBack() {
        DevScenario scenario;
        scenario.policyNotApproved = true;
        env_->server().setScenario(scenario);
        env_->storeLogin(100);
        auto app = startApp();
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/check-policy"), 5000);
        auto* agree = page()->findChild<LaunchButton*>(QStringLiteral("policyAgreeButton"));
        QVERIFY(agree);
        QTRY_VERIFY(Providers::instance().loginUserNotifier().state().user);
        QVERIFY(!agree->isEnabled());

        // A link the browser cannot open keeps Agree disabled.
        UrlOpener::setHandler([](const QUrl&) { return false; });
        click(QStringLiteral("privacyPolicyLink"));
        QTRY_COMPARE(alertTexts(app.get()),
                     QStringList{QStringLiteral("Failed to launch the browser process")});
        QVERIFY(!agree->isEnabled());
        closeAlerts(app.get());

        UrlOpener::setHandler([this](const QUrl& url) {
            opened_ << url;
            return true;
        });
        click(QStringLiteral("privacyPolicyLink"));
        QCOMPARE(opened_.size(), 1);
        QCOMPARE(opened_.first().path(), QStringLiteral("/docs/privacy-policy.pdf"));
        QVERIFY(agree->isEnabled());
        env_->server().clearRequests();
        click(QStringLiteral("policyAgreeButton"));
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/"), 5000);
        QCOMPARE(env_->server()
                     .requests(QStringLiteral("PUT"), QStringLiteral("/v1/users/policy-approvals"))
                     .size(),
                 1);
        // What was refused before the approval is asked again: the home screen has its games
        // and the criteria their lists.
        QTRY_VERIFY_WITH_TIMEOUT(!Providers::instance().gameListNotifier().state().games.isEmpty(),
                                 5000);
        // (The player's profile form asks for the body parts on its own.)
        for (const char* path : {"/v1/games/search", "/v1/sensors", "/v1/moves"})
            QTRY_VERIFY2(
                !env_->server().requests(QStringLiteral("GET"), QLatin1String(path)).isEmpty(),
                path);
    }

    void switchToPlayerAndBackThenJapanese() {
        env_->storeLogin(100);
        auto app = startApp();
        auto& session = Providers::instance().loginUserNotifier();
        QTRY_COMPARE_WITH_TIMEOUT(session.state().facilityUsers.size(), 4, 5000);

        // Header: the switch-player button opens the player list; a row switches.
        click(QStringLiteral("switchPlayerButton"));
        QTRY_VERIFY(session.state().showAppUserListModal);
        auto* list = app->findChild<AppUserList*>();
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        const QModelIndex row = list->rowNamed(QStringLiteral("appUserRow_201"));
        QVERIFY(row.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        QTRY_VERIFY_WITH_TIMEOUT(session.state().user && session.state().user->id == 201, 5000);
        QVERIFY(!session.state().showAppUserListModal);
        // A player switched in: no switch button, no Profile entry.
        QTRY_VERIFY(!page()
                         ->findChild<QAbstractButton*>(QStringLiteral("switchPlayerButton"))
                         ->isVisible());

        // The account menu's Logout ends the player's login and returns to the facility.
        click(QStringLiteral("profileMenuButton"));
        QTRY_VERIFY(Providers::instance().menuBarStateNotifier().state().showMenuBar);
        QVERIFY(!app->findChild<QWidget*>(QStringLiteral("menuProfile")) ||
                !app->findChild<QWidget*>(QStringLiteral("menuProfile"))->isVisible());
        auto* logout = app->findChild<QAbstractButton*>(QStringLiteral("menuLogout"));
        QVERIFY(logout && logout->isVisible());
        QTest::mouseClick(logout, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(session.state().user && session.state().user->id == 100, 5000);
        QVERIFY(TestSupport::runTask(AppContext::auth()));
        QCOMPARE(location(), QStringLiteral("/"));

        // Language from the menu: the header switches to Japanese at once.
        click(QStringLiteral("profileMenuButton"));
        auto* language = app->findChild<QAbstractButton*>(QStringLiteral("menuLanguage"));
        QTRY_VERIFY(language && language->isVisible());
        QTest::mouseClick(language, Qt::LeftButton);
        QAbstractButton* japanese = nullptr;
        QTRY_VERIFY((japanese = app->window()->findChild<QAbstractButton*>(
                         QStringLiteral("languageJapanese"))));
        QTest::mouseClick(japanese, Qt::LeftButton);
        QTRY_COMPARE(session.state().language, std::optional<Language>(Language::JAPANESE));
        auto* title = page()->findChild<QLabel*>(QStringLiteral("appBarTitle"));
        QVERIFY(title);
        QTRY_COMPARE(title->text(), QStringLiteral("トヴァリンを選ぼう"));
    }

    // The player list is 80 % of the window wide, centred, follows the window's size, keeps Tab
    // to itself and closes on Escape: on the home screen, and after a failed switch carried it
    // to another screen.
    void playerDialogFollowsTheWindow_data() {
        QTest::addColumn<bool>("carried");
        QTest::newRow("home screen") << false;
        QTest::newRow("carried to the policy screen by a failed switch") << true;
    }

    void playerDialogFollowsTheWindow() {
        QFETCH(bool, carried);
        env_->storeLogin(100);
        auto app = startApp();
        QApplication::setActiveWindow(app.get());
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        auto& session = Providers::instance().loginUserNotifier();
        QTRY_COMPARE_WITH_TIMEOUT(session.state().facilityUsers.size(), 4, 5000);
        // The one player list shown, or null.
        const auto shownDialog = [&app]() -> AppUserListModal* {
            QList<AppUserListModal*> visible;
            for (AppUserListModal* dialog : app->findChildren<AppUserListModal*>())
                if (dialog->isVisible())
                    visible << dialog;
            return visible.size() == 1 ? visible.first() : nullptr;
        };

        click(QStringLiteral("switchPlayerButton"));
        QTRY_VERIFY(session.state().showAppUserListModal);
        if (carried) {
            env_->server().setScriptedAnswer(QStringLiteral("POST"),
                                             QStringLiteral("/v1/users/201/switch"),
                                             ScriptedAnswer::error(403, "POLICY_IS_NOT_APPROVED"));
            AppUserListModal* dialog = nullptr;
            QTRY_VERIFY((dialog = shownDialog()));
            AppUserList* list = dialog->list();
            const QModelIndex row = list->rowNamed(QStringLiteral("appUserRow_201"));
            QVERIFY(row.isValid());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
            QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/check-policy"), 5000);
            // The switch failed: the list stays open for another choice.
            QVERIFY(session.state().showAppUserListModal);
        }

        for (const QSize size : {QSize(1280, 720), QSize(1000, 600), QSize(1600, 900)}) {
            app->resize(size);
            const int width = qRound(size.width() * 0.8);
            AppUserListModal* dialog = nullptr;
            QTRY_VERIFY2((dialog = shownDialog()) && dialog->panel()->width() == width,
                         qPrintable(QStringLiteral("%1 wide: panel %2")
                                        .arg(size.width())
                                        .arg(dialog ? dialog->panel()->width() : -1)));
            const QRect panel(dialog->panel()->mapTo(app.get(), QPoint(0, 0)),
                              dialog->panel()->size());
            const QPoint offset = panel.center() - app->rect().center();
            QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1, "panel not centred");
            auto* title = dialog->findChild<QLabel*>(QStringLiteral("appUserListModalTitle"));
            QCOMPARE(title->text(), QStringLiteral("Select player to switch."));
            QCOMPARE(title->font().pixelSize(), qRound(size.width() * 0.02));
            QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        }

        AppUserListModal* dialog = shownDialog();
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(app->windowHandle(), Qt::Key_Tab);
            QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(app->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!session.state().showAppUserListModal);
        QVERIFY(!shownDialog());
    }

    void maintenanceScenarioAndReload() {
        DevScenario scenario;
        scenario.maintenance = true;
        env_->server().setScenario(scenario);
        env_->storeLogin(100);
        auto app = startApp();
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/maintenance"), 5000);
        QCOMPARE(page()->findChild<QLabel*>(QStringLiteral("maintenanceMessage"))->text(),
                 QStringLiteral("Under maintenance"));
        // The first refusal leads here while the start's later requests (the account's is asked
        // for last) are still answered: one handled after the reload would lead back.
        QTRY_VERIFY_WITH_TIMEOUT(Providers::instance().loginUserNotifier().hasFirstSyncEnded(),
                                 5000);

        env_->server().setScenario(DevScenario{});
        click(QStringLiteral("maintenanceReloadButton"));
        QCOMPARE(location(), QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(Providers::instance().loginUserNotifier().state().user, 5000);
        QCOMPARE(location(), QStringLiteral("/"));
    }
};

QTEST_MAIN(AccountScreensTest)
#include "account_screens_test.moc"
