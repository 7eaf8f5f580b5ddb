// The profile forms as a person uses them, offscreen, against the demo service: the first login
// of a facility whose profile was never registered, a facility form with invalid input, and the
// player form from the account menu and on the profile screen.

#include "api_test_environment.h"

#include "app.h"
#include "domain/exception/service_unreachable_exception.h"
#include "domain/exception/tovalin_exception.h"
#include "exception_handler.h"
#include "l10n/s.h"
#include "providers.h"
#include "router.h"
#include "support/async.h"
#include "support/task_runner.h"
#include "utils.h"
#include "view/component/app_menu_bar.h"
#include "view/component/check_box_tile.h"
#include "view/component/language_change_modal.h"
#include "view/component/my_alert_dialog.h"
#include "view/component/profile/app_user_form.h"
#include "view/component/profile/facility_user_form.h"
#include "view/component/profile/form_section.h"
#include "view/component/profile/profile_form.h"
#include "view/component/switch_user/app_user_list_modal.h"
#include "view/component/tovalin_dropdown_menu.h"
#include "view/component/tovalin_text_field.h"
#include "view/notifier/facility_profile_state_notifier.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"
#include "view/notifier/menu_bar_state_notifier.h"
#include "view/notifier/profile_notifier.h"
#include "view/page/profile_page.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Account ids as int, the type storeLogin takes.
constexpr int kFacilityAccount = 100;
constexpr int kEmptyPlayer = 204;

// The router's current route including its query, for example "/profile?isFirstLogin=true".
QString location() {
    return Router::instance().location();
}
// Null before the first route, so callers check it before searching its children.
QWidget* page() {
    return Router::instance().currentPage();
}

// A sorted copy, so message lists compare without depending on the order of the widgets.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The messages a person sees under the inputs of `form`.
QStringList shownMessages(const QWidget* form) {
    // A label counts as a message when its object name starts with formGroupError_ or is
    // serviceFormatError, and only while it is visible. The result is sorted.
    QStringList texts;
    for (const QLabel* label : form->findChildren<QLabel*>()) {
        const bool message = label->objectName().startsWith(u"formGroupError_") ||
                             label->objectName() == u"serviceFormatError";
        if (message && label->isVisible())
            texts << label->text();
    }
    return sorted(texts);
}

// Searches from root's top-level window, so dialogs outside root's own subtree are found too;
// hidden dialogs are left out.
QList<MyAlertDialog*> openDialogs(const QWidget* root) {
    QList<MyAlertDialog*> open;
    for (MyAlertDialog* dialog : root->window()->findChildren<MyAlertDialog*>())
        if (dialog->isVisible())
            open << dialog;
    return open;
}

// The same visible-only search for any widget type, used to check that menus and lists closed.
template <typename T> QList<T*> shown(const QWidget* root) {
    QList<T*> visible;
    for (T* widget : root->window()->findChildren<T*>())
        if (widget->isVisible())
            visible << widget;
    return visible;
}

// The language dialog is recognised by its content being a LanguageChangeModal.
bool isLanguageList(const MyAlertDialog* dialog) {
    return qobject_cast<LanguageChangeModal*>(dialog->content());
}

// Collects the text of each open dialog's alertText label; dialogs without that label add nothing.
QStringList alertTexts(const QWidget* root) {
    QStringList texts;
    for (const MyAlertDialog* dialog : openDialogs(root))
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("alertText")))
            texts << label->text();
    return texts;
}

// Closes every visible dialog, then lets the event loop run for 10 ms so the closes are processed
// before the next check.
void closeAlerts(const QWidget* root) {
    for (MyAlertDialog* dialog : openDialogs(root))
        dialog->close();
    QTest::qWait(10);
}

// A null root gives null, so a lookup on a missing form fails at a QVERIFY instead of crashing.
template <typename T> T* child(const QWidget* root, const char* name) {
    return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Replaces a field's text as a person would: select all, delete, type. Each character goes as
// the text of a key event, as an input method hands over kana.
void retype(const QWidget* form, const char* name, const QString& text) {
    auto* field = child<TovalinTextField>(form, name);
    QVERIFY2(field, name);
    field->setFocus();
    field->selectAll();
    // With the whole text selected, one Backspace clears it, so an empty text leaves the field
    // empty.
    QTest::keyClick(field, Qt::Key_Backspace);
    // Each character goes as Key_unknown carrying the character as its text, the way a composed
    // kana arrives.
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
    // The check reads the buffer rather than the widget, so it proves the typed text reached the
    // state that a save reads.
    QCOMPARE(field->buffer()->text(), text);
}

void press(const QWidget* root, const char* name) {
    auto* button = child<QAbstractButton>(root, name);
    QVERIFY2(button, name);
    // Fails with the button's name if it is hidden or disabled, so a test never clicks something a
    // person could not.
    QVERIFY2(button->isVisible() && button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Every control a person can press or type into can be found and is named for assistive
// technology.
void checkControlsNamed(const QWidget* form) {
    // Collects buttons, line edits and combo boxes, the three kinds of control a person can press
    // or type into.
    QList<QWidget*> controls;
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
        controls << button;
    for (QLineEdit* field : form->findChildren<QLineEdit*>())
        controls << field;
    for (QComboBox* box : form->findChildren<QComboBox*>())
        controls << box;
    // An empty list would make the naming check below pass without checking anything.
    QVERIFY(!controls.isEmpty());
    for (const QWidget* control : controls) {
        if (!control->isVisible())
            continue;
        // Without an object name there is nothing else to print, so the class name identifies the
        // control.
        QVERIFY2(!control->objectName().isEmpty(), control->metaObject()->className());
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
}

// The same message builder as in the notifier test; it matches because startApp runs the app in
// English.
QString required(const char* label) {
    return QString::fromUtf8(label) + u" is required.";
}
} // namespace

class ProfileScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestEnvironment> env_;
    // Made the working directory in initTestCase, so files the app writes to relative paths land
    // in it and are removed with it.
    QTemporaryDir workDir_;

    // English is fixed, and the window is sized and shown, so visibility checks and mouse clicks
    // act on real geometry.
    std::unique_ptr<App> startApp() {
        auto app = std::make_unique<App>(Language::ENGLISH);
        app->resize(1280, 720);
        app->show();
        return app;
    }

    QList<RecordedRequest> profileSaves() const {
        return env_->server().requests(QStringLiteral("PUT"), QStringLiteral("/v1/users/me"));
    }
    QList<RecordedRequest> facilitySaves() const {
        return env_->server().requests(QStringLiteral("PUT"), QStringLiteral("/v1/facilities/10"));
    }

    static LoginUserNotifier& session() { return Providers::instance().loginUserNotifier(); }

    // The facility form of the current screen, once the session has filled it.
    static FacilityUserForm* filledFacilityForm() {
        // Polls for up to 5 s for a facility form on the current page whose corporation field
        // shows the stored name, and returns null on timeout. The form is looked up again on each
        // poll, because the page can change.
        FacilityUserForm* form = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                form = page() ? page()->findChild<FacilityUserForm*>() : nullptr;
                auto* field = child<TovalinTextField>(form, "corporationNameField");
                return field && field->text() == u"Midori Welfare Corporation";
            },
            5000);
        return shown ? form : nullptr;
    }

    // Opens the account menu and then its profile entry. It returns the form only when exactly one
    // dialog is open; otherwise it logs the alert texts, so an unexpected alert shows up in the
    // output.
    static ProfileForm* openProfileFromMenu(QWidget* app) {
        press(page(), "profileMenuButton");
        auto* entry = child<QAbstractButton>(app, "menuProfile");
        if (!QTest::qWaitFor([&] { return entry && entry->isVisible(); }, 2000))
            return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return !openDialogs(app).isEmpty(); }, 2000);
        const QList<MyAlertDialog*> dialogs = openDialogs(app);
        if (dialogs.size() != 1) {
            qWarning() << "dialogs open:" << alertTexts(app);
            return nullptr;
        }
        return qobject_cast<ProfileForm*>(dialogs.first()->content());
    }

private slots:
    // Fails the whole run if the temporary directory cannot be entered.
    void initTestCase() { QVERIFY(QDir::setCurrent(workDir_.path())); }

    // A fresh environment for each test; cleanup destroys it.
    void init() { env_ = std::make_unique<ScreenTestEnvironment>(); }

    void cleanup() { env_.reset(); }

    void firstLoginOfUnregisteredFacility() {
        DevScenario scenario;
        // The demo service answers as if the facility profile had never been registered.
        scenario.profileNotRegistered = true;
        env_->server().setScenario(scenario);
        auto app = startApp();
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/login"), 5000);
        // On first start the login screen opens the language list, which is closed before typing.
        QTRY_VERIFY(app->window()->findChild<LanguageChangeModal*>());
        closeAlerts(app.get());

        auto* email = child<TovalinTextField>(page(), "loginEmailField");
        auto* password = child<TovalinTextField>(page(), "loginPasswordField");
        QVERIFY(email && password);
        QTest::keyClicks(email, env_->server().demoEmail());
        QTest::keyClicks(password, env_->server().demoPassword());
        press(page(), "loginButton");
        // The players' list meets the gate, and the failure handling opens the profile screen.
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/profile?isFirstLogin=true"), 5000);
        // The page must be a ProfilePage reached as a first login.
        auto* profilePage = qobject_cast<ProfilePage*>(page());
        QVERIFY(profilePage && profilePage->isFirstLogin());
        // On the first-login screen the player switch and the account menu are either absent or
        // hidden.
        QVERIFY(!child<QWidget>(page(), "switchPlayerButton") ||
                !child<QWidget>(page(), "switchPlayerButton")->isVisible());
        QVERIFY(!child<QWidget>(page(), "profileMenuButton") ||
                !child<QWidget>(page(), "profileMenuButton")->isVisible());

        FacilityUserForm* form = filledFacilityForm();
        QVERIFY(form);
        checkControlsNamed(form);
        QCOMPARE(child<TovalinTextField>(form, "lastNameField")->text(), QStringLiteral("Sato"));
        QCOMPARE(child<TovalinTextField>(form, "firstNameField")->text(), QStringLiteral("Haruka"));
        // The tile for format 4 starts checked, because the stored formats are 4 and 8.
        auto* daytime = child<CheckBoxTile>(form, "serviceFormat_4");
        QVERIFY(daytime && daytime->isChecked());
        QCOMPARE(daytime->textButton()->text(), QStringLiteral("Daytime support service"));

        // Off by the box and by the text; on again in the order 3, 1.
        QTest::mouseClick(daytime->box(), Qt::LeftButton);
        press(child<CheckBoxTile>(form, "serviceFormat_8"), "checkBoxTileText");
        QTest::mouseClick(child<CheckBoxTile>(form, "serviceFormat_3")->box(), Qt::LeftButton);
        press(child<CheckBoxTile>(form, "serviceFormat_1"), "checkBoxTileText");
        QCOMPARE(Providers::instance().facilityProfileNotifier().state().serviceFormats,
                 (QList<qint64>{3, 1}));
        QVERIFY(!daytime->isChecked());
        QVERIFY(daytime->box()->checkState() == Qt::Unchecked);
        QVERIFY(child<CheckBoxTile>(form, "serviceFormat_1")->box()->isChecked());

        retype(form, "userCapacityField", QStringLiteral("12"));
        retype(form, "websiteField", QStringLiteral("sakura-rehab.example"));
        retype(form, "firstNameField", QStringLiteral("Mei"));
        retype(form, "lastNameField", QStringLiteral("Kato"));
        // Clears the recorded requests, so the checks below count only what follows the save.
        env_->server().clearRequests();
        press(form, "profileUpdateButton");
        // A successful save leads to the home route.
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/"), 5000);
        // What the gate refused before the save is asked again: the home screen has its games
        // and the criteria their lists.
        QTRY_VERIFY_WITH_TIMEOUT(!Providers::instance().gameListNotifier().state().games.isEmpty(),
                                 5000);
        // Each of these was requested again after the clear; QTRY waits for the request to be
        // recorded.
        for (const char* path : {"/v1/games/search", "/v1/sensors", "/v1/moves"})
            QTRY_VERIFY2(
                !env_->server().requests(QStringLiteral("GET"), QLatin1String(path)).isEmpty(),
                path);

        QCOMPARE(profileSaves().size(), 1);
        QCOMPARE(profileSaves().first().json()["full_name"].get<std::string>(),
                 std::string("Kato Mei"));
        QCOMPARE(facilitySaves().size(), 1);
        const auto body = facilitySaves().first().json();
        // Formats are sent in check order, and the capacity is sent as a number, not as text.
        QCOMPARE(body["service_formats"].dump(), std::string("[3,1]"));
        QCOMPARE(body["user_capacity"].dump(), std::string("12"));
        QCOMPARE(body["website"].get<std::string>(), std::string("sakura-rehab.example"));
        // The save registered the profile: the session's sync now gets the players too.
        QTRY_COMPARE_WITH_TIMEOUT(session().state().facilityUsers.size(), 4, 5000);
        // No alert remains after the save.
        QVERIFY(alertTexts(app.get()).isEmpty());
    }

    void invalidFacilityInputKeepsTheForm() {
        env_->storeLogin(kFacilityAccount);
        auto app = startApp();
        QTRY_COMPARE_WITH_TIMEOUT(session().state().facilityUsers.size(), 4, 5000);
        Router::instance().go(QStringLiteral("/profile"));
        FacilityUserForm* form = filledFacilityForm();
        QVERIFY(form);
        // Reached through the router instead of a first login, so isFirstLogin is false.
        QVERIFY(!qobject_cast<ProfilePage*>(page())->isFirstLogin());

        retype(form, "numOfTherapistField", QStringLiteral("3a"));
        retype(form, "websiteField", QString());
        press(form, "profileUpdateButton");
        // The failed save shows one alert with the generic message and stays on /profile.
        QTRY_COMPARE(alertTexts(app.get()), QStringList{QStringLiteral("Invalid request.")});
        QCOMPARE(location(), QStringLiteral("/profile"));
        // The form is looked up again in case the page rebuilt it; later steps do the same.
        form = page()->findChild<FacilityUserForm*>();
        QVERIFY(form);
        QTRY_COMPARE(
            shownMessages(form),
            sorted({QStringLiteral("Therapistは数値である必要がります。"), required("URL")}));
        // The invalid text stays in the field after the failure.
        QCOMPARE(child<TovalinTextField>(form, "numOfTherapistField")->text(),
                 QStringLiteral("3a"));
        QVERIFY(profileSaves().isEmpty());
        QVERIFY(facilitySaves().isEmpty());
        closeAlerts(app.get());

        // Emptying every service format shows its own message below the tiles.
        for (const qint64 number : {4, 8})
            QTest::mouseClick(
                child<CheckBoxTile>(form, qPrintable(u"serviceFormat_" + QString::number(number)))
                    ->box(),
                Qt::LeftButton);
        press(form, "profileUpdateButton");
        // Searches the whole page, because this message label sits below the tiles.
        QTRY_VERIFY(shownMessages(page()).contains(required("Service Format")));
        closeAlerts(app.get());

        form = page()->findChild<FacilityUserForm*>();
        retype(form, "numOfTherapistField", QStringLiteral("5"));
        retype(form, "websiteField", QStringLiteral("https://sakura-rehab.example/new"));
        // Only 9 is checked now, and the body's [9] shows that 4 and 8 stayed off.
        QTest::mouseClick(child<CheckBoxTile>(form, "serviceFormat_9")->box(), Qt::LeftButton);
        press(form, "profileUpdateButton");
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/"), 5000);
        QCOMPARE(facilitySaves().size(), 1);
        QCOMPARE(facilitySaves().first().json()["service_formats"].dump(), std::string("[9]"));
    }

    // A login that is no longer valid, or a service in maintenance, ends the screen the dialogs
    // belong to: the facility's form, the account menu and the player list close with it. What
    // the new screen offers and what the failure handling shows afterwards stay.
    void leavingForLoginOrMaintenanceClosesTheDialogs_data() {
        // Each row names the route the failure leads to; the same row also chooses the exception
        // raised in the second half.
        QTest::addColumn<QString>("target");
        QTest::newRow("401: login screen") << QStringLiteral("/login");
        QTest::newRow("503: maintenance screen") << QStringLiteral("/maintenance");
        QTest::newRow("service gone: unreachable screen") << QStringLiteral("/unreachable");
    }

    void leavingForLoginOrMaintenanceClosesTheDialogs() {
        QFETCH(QString, target);
        const bool maintenance = target == QLatin1String("/maintenance");
        const bool gone = target == QLatin1String("/unreachable");
        env_->storeLogin(kFacilityAccount);
        auto app = startApp();
        QTRY_COMPARE_WITH_TIMEOUT(session().state().facilityUsers.size(), 4, 5000);
        // Three dialogs are opened before the failure: the profile form, the menu bar and the
        // player list.
        ProfileForm* profile = openProfileFromMenu(app.get());
        QVERIFY(profile);
        QTRY_VERIFY(child<TovalinTextField>(profile, "corporationNameField"));
        QTRY_COMPARE(child<TovalinTextField>(profile, "corporationNameField")->text(),
                     QStringLiteral("Midori Welfare Corporation"));
        MenuBarStateNotifier& menu = Providers::instance().menuBarStateNotifier();
        menu.toggleMenuBar();
        TestSupport::runTask(session().toggleAppUserListModal());
        QCOMPARE(shown<AppMenuBar>(app.get()).size(), 1);
        QCOMPARE(shown<AppUserListModal>(app.get()).size(), 1);

        // The next session load fails in one of three ways: a maintenance scenario, a stopped
        // server, or a scripted 401 on GET /v1/users/me.
        if (maintenance) {
            DevScenario scenario;
            scenario.maintenance = true;
            env_->server().setScenario(scenario);
        } else if (gone) {
            env_->server().stop();
        } else {
            env_->server().setScriptedAnswer(QStringLiteral("GET"), QStringLiteral("/v1/users/me"),
                                             ScriptedAnswer::error(401, "UNAUTHORIZED"));
        }
        // Started detached, so the failure goes through the failure handling rather than back to
        // this test.
        Async::startDetached(session().sync());
        QTRY_COMPARE_WITH_TIMEOUT(location(), target, 5000);
        // A short wait lets the closing dialogs finish before the visibility checks.
        QTest::qWait(50);

        QVERIFY(shown<ProfileForm>(app.get()).isEmpty());
        QVERIFY(shown<FacilityUserForm>(app.get()).isEmpty());
        QVERIFY(!menu.state().showMenuBar);
        QVERIFY(shown<AppMenuBar>(app.get()).isEmpty());
        QVERIFY(!session().state().showAppUserListModal);
        QVERIFY(shown<AppUserListModal>(app.get()).isEmpty());
        // The login screen offers the language list (none was chosen yet); it is the new screen's.
        const QList<MyAlertDialog*> dialogs = openDialogs(app.get());
        // Only the login route brings its language dialog; the maintenance and unreachable screens
        // open none.
        QCOMPARE(dialogs.size(), maintenance || gone ? 0 : 1);
        for (const MyAlertDialog* dialog : dialogs)
            QVERIFY(isLanguageList(dialog));
        closeAlerts(app.get());

        // Failures of one moment: the alert of the screen left goes with it, the alert of the
        // failure after the navigation stays.
        Router::instance().go(QStringLiteral("/"));
        // A QPointer becomes null if the dialog is deleted, so the check below holds whether it
        // was closed or destroyed.
        QPointer<MyAlertDialog> before = utils::showAlert(QStringLiteral("before"), page());
        QVERIFY(before);
        // The row's exception leads to the same target again. Then a generic exception with a code
        // and a message raises an alert after the navigation.
        if (maintenance)
            ExceptionHandler::handleException(std::make_exception_ptr(MaintenanceException()));
        else if (gone)
            ExceptionHandler::handleException(std::make_exception_ptr(
                ServiceUnreachableException(QStringLiteral("connection refused"))));
        else
            ExceptionHandler::handleException(std::make_exception_ptr(UnauthorizedException()));
        ExceptionHandler::handleException(std::make_exception_ptr(
            TovalinException(QStringLiteral("E-7"), QStringLiteral("Still shown"))));
        // The route is already the target when handleException returns.
        QCOMPARE(location(), target);
        QTest::qWait(50);
        QVERIFY(before.isNull() || !before->isVisible());
        // The alert shows the code and the message on separate lines.
        QCOMPARE(alertTexts(app.get()), QStringList{QStringLiteral("E-7\nStill shown")});
    }

    void playerFormFromMenuAndProfileScreen() {
        DevScenario scenario;
        scenario.profileNotRegistered = true;
        env_->server().setScenario(scenario);
        // The player with an empty profile, so every field starts unset.
        env_->storeLogin(kEmptyPlayer);
        // The catalogue and the notices would meet the unregistered profile too and lead to its
        // screen; this test opens the form from the home screen's menu first.
        for (const char* path :
             {"/v1/sensors", "/v1/moves", "/v1/games/search", "/v1/informations"})
            env_->server().setScriptedAnswer(
                QStringLiteral("GET"), QString::fromLatin1(path),
                ScriptedAnswer::json(200, nlohmann::ordered_json::array()));
        auto app = startApp();
        // Waits until both the session and the player profile have their user before opening the
        // menu.
        QTRY_VERIFY_WITH_TIMEOUT(session().state().user, 5000);
        QTRY_VERIFY(Providers::instance().profileNotifier().state().user);
        // An empty form: Update closes the dialog and sends nothing.
        ProfileForm* profile = openProfileFromMenu(app.get());
        QVERIFY(profile);
        // The dialog title and an AppUserForm show that a player account gets the player form.
        QCOMPARE(child<QLabel>(openDialogs(app.get()).first(), "alertTitle")->text(),
                 QStringLiteral("Account Input"));
        QVERIFY(qobject_cast<AppUserForm*>(profile->form()));
        // No birthday is set, so the button shows the placeholder.
        QCOMPARE(child<QPushButton>(profile, "birthdayButton")->text(), QStringLiteral("選択"));
        // No messages are shown before the first save attempt.
        QVERIFY(shownMessages(profile).isEmpty());
        checkControlsNamed(profile);
        // Update on the empty form closes the dialog and sends no request; the messages stay in
        // the notifier and appear when the form opens again.
        press(profile, "profileUpdateButton");
        QTRY_VERIFY(openDialogs(app.get()).isEmpty());
        QVERIFY(profileSaves().isEmpty());

        // Shown again, the form carries the six messages.
        profile = openProfileFromMenu(app.get());
        QVERIFY(profile);
        QCOMPARE(
            shownMessages(profile),
            sorted({required("Country"), required("Date of birth"), required("Injury site"),
                    required("Full name"), required("Full name (Kana)"), required("Disease")}));
        openDialogs(app.get()).first()->close();
        QTRY_VERIFY(openDialogs(app.get()).isEmpty());

        // The same form on the profile screen; a save leads home.
        Router::instance().go(QStringLiteral("/profile?isFirstLogin=true"));
        AppUserForm* form = nullptr;
        // Assignment inside the condition: QTRY repeats the lookup until the form exists.
        QTRY_VERIFY((form = page()->findChild<AppUserForm*>()));
        ProfileNotifier& notifier = Providers::instance().profileNotifier();

        retype(form, "fullNameField", QStringLiteral("Watanabe Jun"));
        retype(form, "fullNameKanaField", QStringLiteral("ワタナベ ジュン"));
        retype(form, "diseaseNameField", QStringLiteral("Stroke"));
        // One Down press on the country list selects "japan" in the notifier state.
        QTest::keyClick(child<TovalinDropdownMenu>(form, "countryDropdown"), Qt::Key_Down);
        QCOMPARE(notifier.state().country, std::optional<QString>(QStringLiteral("japan")));

        press(form, "birthdayButton");
        QCalendarWidget* calendar = nullptr;
        QTRY_VERIFY((calendar = app->findChild<QCalendarWidget*>()));
        // The calendar accepts dates from 1970-01-01 up to today, and starts on today when no
        // birthday is set.
        QCOMPARE(calendar->minimumDate(), QDate(1970, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate::currentDate());
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        // A date before the minimum is clamped to 1970-01-01.
        calendar->setSelectedDate(QDate(1969, 12, 31));
        QCOMPARE(calendar->selectedDate(), QDate(1970, 1, 1));
        calendar->setSelectedDate(QDate(2001, 4, 9));
        press(app.get(), "datePickerOk");
        QTRY_VERIFY(!app->findChild<QCalendarWidget*>());
        // The form is looked up again after the calendar closes, in case the page rebuilt it.
        form = page()->findChild<AppUserForm*>();
        QCOMPARE(child<QPushButton>(form, "birthdayButton")->text(), QStringLiteral("2001-04-09"));
        // Cancelling keeps the date.
        press(form, "birthdayButton");
        QTRY_VERIFY((calendar = app->findChild<QCalendarWidget*>()));
        // A different date is chosen and then cancelled, so the stored birthday must stay
        // 2001-04-09.
        calendar->setSelectedDate(QDate(1999, 1, 1));
        press(app.get(), "datePickerCancel");
        QTRY_VERIFY(!app->findChild<QCalendarWidget*>());
        QCOMPARE(notifier.state().birthday, std::optional<QDate>(QDate(2001, 4, 9)));

        press(child<QWidget>(form, "epilepsyToggle"), "toggleOn");
        QCOMPARE(notifier.state().isEpilepsy, true);
        auto* parts = child<TovalinDropdownMenu>(form, "desiredPartDropdown");
        // Two Down presses select the part with id 2, which appears as "Elbow" below.
        QTest::keyClick(parts, Qt::Key_Down);
        QTest::keyClick(parts, Qt::Key_Down);
        QCOMPARE(notifier.state().desiredPartId, std::optional<qint64>(2));

        // In Japanese the texts follow, the body parts keep their name field and nothing typed
        // or chosen is lost.
        TestSupport::runTask(session().changeLanguage(Language::JAPANESE));
        // The Japanese title differs from the English one; the wait below checks that the section
        // title has switched.
        const QString japaneseTitle = S::current().label__full_name();
        QVERIFY(japaneseTitle != u"Full name");
        QTRY_VERIFY((form = page()->findChild<AppUserForm*>()) && form->findChild<FormSection*>() &&
                    form->findChild<FormSection*>()->titleLabel()->text() == japaneseTitle);
        parts = child<TovalinDropdownMenu>(form, "desiredPartDropdown");
        // Body-part names stay as the service gave them after the language change, with "Shoulder"
        // still first.
        QCOMPARE(parts->currentText(), QStringLiteral("Elbow"));
        QCOMPARE(parts->itemText(0), QStringLiteral("Shoulder"));
        QCOMPARE(child<TovalinTextField>(form, "fullNameField")->text(),
                 QStringLiteral("Watanabe Jun"));
        QCOMPARE(child<QPushButton>(form, "birthdayButton")->text(), QStringLiteral("2001-04-09"));
        QVERIFY(child<QAbstractButton>(form, "toggleOn")->isChecked());

        press(form, "profileUpdateButton");
        QTRY_COMPARE_WITH_TIMEOUT(location(), QStringLiteral("/"), 5000);
        QCOMPARE(profileSaves().size(), 1);
        // The exact body, in the same key order as in the notifier test, carrying everything typed
        // and chosen across the language change.
        QCOMPARE(
            QString::fromStdString(profileSaves().first().json().dump()),
            QStringLiteral("{\"full_name\":\"Watanabe Jun\",\"full_name_kana\":\"ワタナベ ジュン\","
                           "\"country\":\"japan\",\"birthday\":\"2001-04-09\","
                           "\"is_epilepsy\":true,\"disease_name\":\"Stroke\","
                           "\"desired_part\":2}"));
        QVERIFY(alertTexts(app.get()).isEmpty());
    }
};

QTEST_MAIN(ProfileScreensTest)
#include "profile_screens_test.moc"
