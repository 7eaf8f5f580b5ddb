// The frame every screen shares: header, account menu, language list, loading barrier, driven by
// the real state holders over a made-up account service and a real settings store.

#include "app/data/counting_key_provider.h"
#include "data/app_context.h"
#include "data/app_storage.h"
#include "domain/repository/user_repository.h"
#include "first_frame.h"
#include "l10n/s.h"
#include "providers.h"
#include "support/dot_env.h"
#include "support/offline_repositories.h"
#include "support/paint_check.h"
#include "support/task_runner.h"
#include "support/temporary_store.h"
#include "view/component/app_indicator.h"
#include "view/component/app_menu_bar.h"
#include "view/component/app_scaffold.h"
#include "view/component/my_alert_dialog.h"
#include "view/component/my_app_bar.h"
#include "view/component/profile/profile_form.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"
#include "view/notifier/menu_bar_state_notifier.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

namespace {
// The account service as the session sees it: `me` answers with whoever is set.
class FakeUserRepository : public UserRepository {
public:
    // What `me` returns, set by the test before each sync or user switch.
    UserPtr current;
    // Ignores the credentials and always yields the same facility token.
    QCoro::Task<AuthPtr> login(QString, QString) override {
        co_return std::make_shared<const Auth>(Auth{QStringLiteral("facility")});
    }
    // A copy: returning the member itself from a coroutine would move it out.
    QCoro::Task<UserPtr> me() override { co_return UserPtr(current); }
    QCoro::Task<QList<UserPtr>> facilityUsers() override { co_return QList<UserPtr>(); }
    QCoro::Task<void> updateProfile(QString, UserProfileOptions) override { co_return; }
    // Ignores the id and always yields the player token; the test sets `current` to the player
    // before calling.
    QCoro::Task<AuthPtr> switchUser(qint64) override {
        co_return std::make_shared<const Auth>(Auth{QStringLiteral("player")});
    }
    QCoro::Task<void> approvePolicy() override { co_return; }
};

// The full name and workplace are optional, so one builder covers facility, player and
// facility-less accounts.
UserPtr account(qint64 id, const QString& email, std::optional<QString> fullName,
                std::optional<Facility> workplace = std::nullopt) {
    User user;
    user.id = id;
    user.email = email;
    user.fullName = std::move(fullName);
    user.workplace = std::move(workplace);
    return std::make_shared<const User>(std::move(user));
}
// Carries a workplace, which is what makes the menu show its facility block and the switch button
// appear in `accountArea`.
UserPtr facilityAccount() {
    Facility facility;
    facility.id = 10;
    facility.name = QStringLiteral("Riverside Clinic");
    facility.organization = QStringLiteral("Riverside Health Corp.");
    return account(1, QStringLiteral("staff@example.com"), QStringLiteral("Yamada Hanako"),
                   facility);
}
UserPtr player() {
    return account(2, QStringLiteral("player@example.com"), QStringLiteral("Sato Taro"));
}
UserPtr accountWithoutFacility() {
    return account(3, QStringLiteral("solo@example.com"), std::nullopt);
}

// Selects which account `accountArea` signs in with, and whether it then switches to the player.
enum class Account { Facility, PlayerSwitchedIn, WithoutFacility };

// Calls `look` with every event of the application before it is handled.
class EventWatch : public QObject {
public:
    using Look = std::function<void(QObject*, QEvent*)>;
    // Installs itself on the application in the constructor and removes itself in the destructor,
    // so it watches only for its own lifetime.
    explicit EventWatch(Look look) : look_(std::move(look)) { qApp->installEventFilter(this); }
    ~EventWatch() override { qApp->removeEventFilter(this); }

protected:
    // Returning false lets every event continue on to its target; the watch only observes.
    bool eventFilter(QObject* watched, QEvent* event) override {
        look_(watched, event);
        return false;
    }

private:
    Look look_;
};

// `findChild` searches recursively, so a widget is found however deeply it is nested under `root`.
template <typename T> T* find(const QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}
} // namespace

// Needed so `Account` can be used as a QTest data column.
Q_DECLARE_METATYPE(Account)

class ShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryStore> settings_;
    // Shared with `Providers`, so changing `current` changes what the session loads next.
    std::shared_ptr<FakeUserRepository> repository_;
    std::unique_ptr<QWidget> window_;
    // Counts calls to the session's `restartGameList` hook, which `languageDialog` checks after
    // each language choice.
    int catalogueRestarts_ = 0;

    LoginUserNotifier& login() { return Providers::instance().loginUserNotifier(); }
    MenuBarStateNotifier& menu() { return Providers::instance().menuBarStateNotifier(); }
    LoadingStateNotifier& loading() { return Providers::instance().loadingStateNotifier(); }

    // Loads `user` as the session's account.
    void signIn(UserPtr user) {
        repository_->current = user;
        TestSupport::runTask(login().sync());
        QCOMPARE(login().state().user, user);
    }

    // Replacing `window_` destroys any earlier window along with its scaffold. The content is an
    // empty widget, and a window that never gets exposed only logs a warning, leaving the caller's
    // checks to fail.
    AppScaffold* showScaffold(AppScaffold::Fields fields, QSize size = QSize(1280, 720)) {
        window_ = std::make_unique<QWidget>();
        auto* scaffold = new AppScaffold(std::move(fields), new QWidget, window_.get());
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scaffold);
        window_->resize(size);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        if (!QTest::qWaitForWindowExposed(window_.get()))
            qWarning("window not exposed");
        return scaffold;
    }

    // The title and subtitle are lambdas read from the current catalogue, so they follow a
    // language change, as `languageDialog` checks.
    static AppScaffold::Fields homeFields() {
        AppScaffold::Fields fields;
        fields.showCriteriaSection = true;
        fields.title = [] { return S::current().label__select_tovalin(); };
        fields.subTitle = [] { return S::current().text__select_tovalin(); };
        return fields;
    }

    // Clicks as a person would: through the window, so whatever lies on top takes it.
    void clickAt(QPoint inWindow) {
        // Clicking through the window handle lets the topmost widget at that point take the click,
        // such as the menu's barrier, rather than the widget that was aimed at.
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, inWindow);
    }
    // A failed `QVERIFY` here returns only from this helper, and the calling test then continues.
    void clickOn(QWidget* widget) {
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        clickAt(widget->mapTo(window_.get(), widget->rect().center()));
    }

    // Returns the first visible alert dialog in the window, or null when none is showing.
    MyAlertDialog* openDialog() const {
        for (MyAlertDialog* dialog : window_->findChildren<MyAlertDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    static QString titleOf(const MyAlertDialog* dialog) {
        return find<QLabel>(dialog, "alertTitle")->text();
    }

private slots:
    void initTestCase() { TestSupport::useBuildAssets(); }

    // `current` is set before `Providers` is created because the session loads its account as soon
    // as it exists. The restart hook is replaced with a counter, so choosing a language increments
    // `catalogueRestarts_` instead of restarting anything.
    void init() {
        settings_ = std::make_unique<TestSupport::TemporaryStore>(
            [](const QString& keyPath) { return std::make_shared<CountingKeyProvider>(keyPath); });
        dotenv().loadFromString(QStringLiteral("APP_ENVIRONMENT=staging\n"
                                               "API_BASE_URL=http://127.0.0.1:9"));

        repository_ = std::make_shared<FakeUserRepository>();
        // The session loads its account as soon as it exists.
        repository_->current = facilityAccount();
        Providers::setInstance(std::make_unique<Providers>());
        Providers::instance().setUserRepository(repository_);
        TestSupport::useOfflineRepositories(Providers::instance());
        catalogueRestarts_ = 0;
        LoginSessionHooks hooks;
        hooks.restartGameList = [this] { ++catalogueRestarts_; };
        login().setHooks(hooks);
    }

    // The window goes first, while the providers its widgets use still exist. Fresh providers,
    // context, store, environment and catalogue then isolate the next test.
    void cleanup() {
        window_.reset();
        Providers::setInstance(std::make_unique<Providers>());
        AppContext::resetForTesting();
        settings_.reset();
        dotenv().clear();
        S::resetForTesting();
    }

    // The header is 16 % of the window height, rounded, with a floor of 80: 720 × 0.16 = 115.2
    // gives 115, 1000 gives 160, 400 gives 64 and 240 gives 38.4, both raised to 80.
    void headerHeight_data() {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("expected");
        QTest::newRow("720: 16 %") << 720 << 115;
        QTest::newRow("1000: 16 %") << 1000 << 160;
        QTest::newRow("low window keeps 80") << 400 << 80;
        QTest::newRow("very low window keeps 80") << 240 << 80;
    }

    void headerHeight() {
        QFETCH(int, windowHeight);
        QFETCH(int, expected);
        signIn(facilityAccount());
        AppScaffold* scaffold = showScaffold(homeFields(), QSize(1280, windowHeight));
        MyAppBar* bar = find<MyAppBar>(scaffold, "myAppBar");
        QVERIFY(bar);
        QTRY_COMPARE(bar->height(), expected);
        QCOMPARE(bar->width(), 1280);
        QCOMPARE(bar->mapTo(scaffold, QPoint(0, 0)), QPoint(0, 0));
        // The empty slots take no room: the content starts right below the header.
        QCOMPARE(scaffold->content()->mapTo(scaffold, QPoint(0, 0)).y(), expected);

        // The header follows the window.
        window_->resize(1280, windowHeight * 2);
        // Doubled heights: 1440 gives 230.4, so 230; 2000 gives 320; 800 gives 128; 480 gives
        // 76.8, so 77, raised to 80.
        QTRY_COMPARE(bar->height(), std::max(80, qRound(windowHeight * 2 * 0.16)));
    }

    void slotsOnlyWithHeader_data() {
        QTest::addColumn<bool>("showHeader");
        QTest::addColumn<bool>("showCriteria");
        QTest::addColumn<bool>("criteriaSlot");
        QTest::addColumn<bool>("updateSlots");
        QTest::newRow("home") << true << true << true << true;
        // Without the criteria section the update-bar slots still exist under the header. Without
        // the header, as on the login screen, none of the slots exist even when criteria are asked
        // for.
        QTest::newRow("profile") << true << false << false << true;
        QTest::newRow("login: criteria asked for, no header") << false << true << false << false;
    }

    void slotsOnlyWithHeader() {
        QFETCH(bool, showHeader);
        QFETCH(bool, showCriteria);
        QFETCH(bool, criteriaSlot);
        QFETCH(bool, updateSlots);
        signIn(facilityAccount());
        AppScaffold::Fields fields = homeFields();
        fields.showHeader = showHeader;
        fields.showCriteriaSection = showCriteria;
        AppScaffold* scaffold = showScaffold(fields);
        QCOMPARE(find<MyAppBar>(scaffold, "myAppBar") != nullptr, showHeader);
        QCOMPARE(find<QWidget>(scaffold, "criteriaSectionSlot") != nullptr, criteriaSlot);
        QCOMPARE(find<QWidget>(scaffold, "platformUpdateBarSlot") != nullptr, updateSlots);
        QCOMPARE(find<QWidget>(scaffold, "gameUpdateBarSlot") != nullptr, updateSlots);

        // A criteria section handed to a frame without its slot is dropped, not shown.
        QPointer<QWidget> section = new QLabel(QStringLiteral("criteria"));
        // `QPointer` becomes null if the scaffold deletes the section, which is how "dropped" is
        // observed.
        scaffold->setCriteriaSection(section);
        QCOMPARE(!section.isNull(), criteriaSlot);
        if (section) {
            QTRY_VERIFY(section->isVisible());
            // 115 is the header height at the default 720-pixel window, so the section sits
            // directly under the header and the content below it.
            QCOMPARE(section->mapTo(scaffold, QPoint(0, 0)).y(), 115);
            QTRY_VERIFY(scaffold->content()->mapTo(scaffold, QPoint(0, 0)).y() > 115);
        }
        if (!showHeader)
            QCOMPARE(scaffold->content()->geometry().top(), 0);
    }

    void unreadBadge_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("three") << 3 << true;
        QTest::newRow("twelve") << 12 << true;
    }

    // The badge is shown only for a count above zero, and its text is the plain number.
    void unreadBadge() {
        QFETCH(int, count);
        QFETCH(bool, shown);
        signIn(facilityAccount());
        AppScaffold* scaffold = showScaffold(homeFields());
        QVERIFY(find<QAbstractButton>(scaffold, "noticesButton")->isVisible());
        QLabel* badge = find<QLabel>(scaffold, "noticesBadge");
        QVERIFY(!badge->isVisible());
        scaffold->appBar()->setUnreadCount(count);
        QCOMPARE(badge->isVisible(), shown);
        if (shown)
            QCOMPARE(badge->text(), QString::number(count));
        // Back to nothing unread: the badge goes away.
        scaffold->appBar()->setUnreadCount(0);
        QVERIFY(!badge->isVisible());
    }

    // The count can come from the notices' holder: a bar follows every change it announces.
    void unreadBadgeFollowsItsSource() {
        signIn(facilityAccount());
        const auto changes = StateNotifierBase::make<LoadingStateNotifier>();
        int unread = 2;
        // The source is static and read when a bar is built, so it is set before `showScaffold`
        // and cleared right after, so that later bars do not use it. `changes` only supplies
        // change announcements, and the count comes from the lambda.
        MyAppBar::setNoticeSource({[&unread] { return unread; }, changes.get(), {}});
        AppScaffold* scaffold = showScaffold(homeFields());
        MyAppBar::setNoticeSource({});
        QLabel* badge = find<QLabel>(scaffold, "noticesBadge");
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("2"));
        unread = 0;
        // `startLoading` makes the holder announce a change, and the bar reads the lambda again,
        // which now returns 0.
        changes->startLoading();
        QVERIFY(!badge->isVisible());
    }

    void accountArea_data() {
        QTest::addColumn<Account>("account");
        QTest::addColumn<bool>("switchButton");
        QTest::addColumn<bool>("facilityBlock");
        QTest::addColumn<bool>("profileEntry");
        QTest::addColumn<QString>("profileTitle");
        QTest::addColumn<QString>("userName");
        QTest::newRow("facility account")
            << Account::Facility << true << true << true << QStringLiteral("Facility Account Input")
            << QStringLiteral("User Name: Yamada Hanako");
        QTest::newRow("player switched in") << Account::PlayerSwitchedIn << false << false << false
                                            << QString() << QStringLiteral("User Name: Sato Taro");
        QTest::newRow("account without facility")
            << Account::WithoutFacility << false << false << true << QStringLiteral("Account Input")
            << QString();
    }

    // The player row signs in with the facility account, shows the frame, and then switches users,
    // so the frame must react to a switch that happens while it is on screen.
    void accountArea() {
        QFETCH(Account, account);
        QFETCH(bool, switchButton);
        QFETCH(bool, facilityBlock);
        QFETCH(bool, profileEntry);
        QFETCH(QString, profileTitle);
        QFETCH(QString, userName);

        if (account == Account::WithoutFacility) {
            signIn(accountWithoutFacility());
        } else {
            signIn(facilityAccount());
        }
        AppScaffold* scaffold = showScaffold(homeFields());
        if (account == Account::PlayerSwitchedIn) {
            const UserPtr switchedIn = player();
            repository_->current = switchedIn;
            TestSupport::runTask(login().switchUser(2));
            QTRY_COMPARE(login().state().user, switchedIn);
        }
        QAbstractButton* switchPlayer = find<QAbstractButton>(scaffold, "switchPlayerButton");
        QCOMPARE(switchPlayer->isVisible(), switchButton);
        // The switch button is checked for an accessible name even in rows where it is hidden.
        QCOMPARE(switchPlayer->accessibleName().isEmpty(), false);
        QLabel* name = find<QLabel>(scaffold, "userNameLabel");
        QCOMPARE(name->isVisible(), !userName.isEmpty());
        if (!userName.isEmpty())
            QCOMPARE(name->text(), userName);

        // The switch button toggles the player list, so a second click closes what the first
        // opened.
        if (switchButton) {
            clickOn(switchPlayer);
            QTRY_VERIFY(login().state().showAppUserListModal);
            clickOn(switchPlayer);
            QTRY_VERIFY(!login().state().showAppUserListModal);
        }

        clickOn(find<QWidget>(scaffold, "profileMenuButton"));
        QVERIFY(menu().state().showMenuBar);
        AppMenuBar* menuBar = scaffold->menuBar();
        QVERIFY(menuBar->isVisible());
        QCOMPARE(find<QLabel>(menuBar, "menuFacilityName")->isVisible(), facilityBlock);
        QCOMPARE(find<QWidget>(menuBar, "menuDivider")->isVisible(), facilityBlock);
        if (facilityBlock) {
            QCOMPARE(find<QLabel>(menuBar, "menuFacilityName")->text(),
                     QStringLiteral("Riverside Clinic"));
            QCOMPARE(find<QLabel>(menuBar, "menuOrganization")->text(),
                     QStringLiteral("Riverside Health Corp."));
        }
        QPushButton* profile = find<QPushButton>(menuBar, "menuProfile");
        QCOMPARE(profile->isVisible(), profileEntry);
        QVERIFY(find<QPushButton>(menuBar, "menuLanguage")->isVisible());
        QVERIFY(find<QPushButton>(menuBar, "menuLogout")->isVisible());
        if (!profileEntry)
            return;

        // Opening the profile closes the menu before the dialog appears.
        clickOn(profile);
        QVERIFY(!menu().state().showMenuBar);
        QVERIFY(!menuBar->isVisible());
        MyAlertDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), profileTitle);
        QCOMPARE(find<QLabel>(dialog, "alertSubTitle")->text(),
                 QStringLiteral("Please enter the necessary information for your Tovalin "
                                "experience"));
        QVERIFY(find<ProfileForm>(dialog, "profileForm"));
    }

    // The facility's form scrolls inside the menu's profile dialog without leaving traces along
    // the panel's rounded edges.
    void profileDialogScrollsCleanly() {
        // Open the menu, then its profile entry, and scroll the form while the panel's area is
        // checked for leftover pixels; each trace found is reported in the failure message.
        signIn(facilityAccount());
        AppScaffold* scaffold = showScaffold(homeFields());
        clickOn(find<QWidget>(scaffold, "profileMenuButton"));
        clickOn(find<QWidget>(scaffold->menuBar(), "menuProfile"));
        MyAlertDialog* dialog = openDialog();
        QVERIFY(dialog);
        auto* scroll = find<QScrollArea>(dialog, "profileFormScroll");
        QVERIFY(scroll);
        const QWidget* panel = find<QWidget>(dialog, "alertPanel");
        const QRect panelRect(panel->mapTo(window_.get(), QPoint(0, 0)), panel->size());
        const QStringList traces =
            TestSupport::tracesAfterScrolling(window_.get(), scroll, panelRect);
        QVERIFY2(traces.isEmpty(), qPrintable(traces.join(u'\n')));
    }

    // Logout from the menu ends the player's login first, and the facility account comes back.
    void logoutEndsThePlayersLogin() {
        // Switching to the player hides the switch button; this is the state the logout has to
        // undo.
        signIn(facilityAccount());
        AppScaffold* scaffold = showScaffold(homeFields());
        const UserPtr switchedIn = player();
        repository_->current = switchedIn;
        TestSupport::runTask(login().switchUser(2));
        QTRY_COMPARE(login().state().user, switchedIn);
        QVERIFY(!find<QWidget>(scaffold, "switchPlayerButton")->isVisible());

        // `current` is set to the facility account before logout, because logout reloads the
        // account through `me`.
        const UserPtr facility = facilityAccount();
        repository_->current = facility;
        clickOn(find<QWidget>(scaffold, "profileMenuButton"));
        clickOn(find<QWidget>(scaffold, "menuLogout"));
        QVERIFY(!menu().state().showMenuBar);
        QTRY_COMPARE(login().state().user, facility);
        QVERIFY(!login().state().isLoggedInToTemporaryAuth());
        QVERIFY(find<QWidget>(scaffold, "switchPlayerButton")->isVisible());
    }

    void barrierClickClosesTheMenu_data() {
        QTest::addColumn<QPoint>("where");
        QTest::newRow("over the content") << QPoint(200, 600);
        // (-1, -1) stands for the profile picture, whose position is only known once the frame is
        // shown.
        QTest::newRow("over the header's picture") << QPoint(-1, -1);
    }

    void barrierClickClosesTheMenu() {
        QFETCH(QPoint, where);
        signIn(facilityAccount());
        AppScaffold* scaffold = showScaffold(homeFields());
        auto* button = new QPushButton(QStringLiteral("content"), scaffold->content());
        button->setGeometry(100, 400, 300, 300);
        button->show();
        int contentClicks = 0;
        connect(button, &QPushButton::clicked, this, [&] { ++contentClicks; });

        QWidget* picture = find<QWidget>(scaffold, "profileMenuButton");
        clickOn(picture);
        QVERIFY(scaffold->menuBar()->isVisible());
        if (where == QPoint(-1, -1))
            where = picture->mapTo(window_.get(), picture->rect().center());
        // The menu's barrier takes this click, so it closes the menu without reaching the button
        // or re-opening the menu through the picture.
        clickAt(where);
        QVERIFY(!menu().state().showMenuBar);
        QVERIFY(!scaffold->menuBar()->isVisible());
        // The click closing the menu is not also a click on what lies below.
        QCOMPARE(contentClicks, 0);
        // The same point hits the button once the menu is closed: the content starts below the
        // 115-pixel header, so the button's 400–700 rows sit at window rows 515–815, which include
        // row 600.
        clickAt(QPoint(200, 600));
        QCOMPARE(contentClicks, 1);
    }

    void languageDialog() {
        signIn(facilityAccount());
        // English is stored first, so the frame starts in English and the restart count is
        // recorded only after that change.
        TestSupport::runTask(login().changeLanguage(Language::ENGLISH));
        const int restartsBefore = catalogueRestarts_;
        AppScaffold* scaffold = showScaffold(homeFields());
        QLabel* title = find<QLabel>(scaffold, "appBarTitle");
        QCOMPARE(title->text(), QStringLiteral("Let's choose apps"));

        clickOn(find<QWidget>(scaffold, "profileMenuButton"));
        clickOn(find<QWidget>(scaffold, "menuLanguage"));
        QVERIFY(!menu().state().showMenuBar);
        MyAlertDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), QStringLiteral("Please select language"));
        QWidget* japanese = find<QWidget>(dialog, "languageJapanese");
        QWidget* english = find<QWidget>(dialog, "languageEnglish");
        QCOMPARE(find<QLabel>(japanese, "languageName")->text(), QStringLiteral("日本語"));
        QCOMPARE(find<QLabel>(english, "languageName")->text(), QStringLiteral("English"));
        QVERIFY(japanese->mapTo(dialog, QPoint(0, 0)).y() <
                english->mapTo(dialog, QPoint(0, 0)).y());
        QVERIFY(find<QLabel>(english, "languageCheck")->isVisible());
        QVERIFY(!find<QLabel>(japanese, "languageCheck")->isVisible());

        // English again: still stored and the catalogue still reloaded.
        TestSupport::runTask(AppStorage::write(QStringLiteral("key.language"), std::nullopt));
        clickOn(english);
        QTRY_COMPARE(catalogueRestarts_, restartsBefore + 1);
        QCOMPARE(TestSupport::runTask(AppContext::language()), std::optional(Language::ENGLISH));
        QCOMPARE(openDialog(), dialog);

        // Choosing Japanese restarts the catalogue a second time and keeps the same dialog open,
        // with the check mark moved.
        clickOn(japanese);
        QTRY_COMPARE(login().state().language, std::optional(Language::JAPANESE));
        QCOMPARE(catalogueRestarts_, restartsBefore + 2);
        QCOMPARE(TestSupport::runTask(AppContext::language()), std::optional(Language::JAPANESE));
        QCOMPARE(openDialog(), dialog);
        QVERIFY(find<QLabel>(japanese, "languageCheck")->isVisible());
        QVERIFY(!find<QLabel>(english, "languageCheck")->isVisible());
        // The entries keep their own names.
        QCOMPARE(find<QLabel>(english, "languageName")->text(), QStringLiteral("English"));

        // The frame's texts are Japanese now.
        const S& s = S::current();
        // Each comparison is made against the loaded Japanese catalogue, with a check that it
        // really differs from English, so a catalogue that failed to load cannot pass.
        QVERIFY(s.label__user_name() != QStringLiteral("User Name"));
        QCOMPARE(title->text(), s.label__select_tovalin());
        QVERIFY(title->text() != QStringLiteral("Let's choose apps"));
        QCOMPARE(find<QLabel>(scaffold, "appBarSubTitle")->text(), s.text__select_tovalin());
        QCOMPARE(find<QLabel>(scaffold, "userNameLabel")->text(),
                 s.label__user_name() + QStringLiteral(": Yamada Hanako"));
        QCOMPARE(find<QPushButton>(scaffold, "menuLogout")->text(), s.menu_bar_sub__logout());
        QVERIFY(s.menu_bar_sub__logout() != QStringLiteral("Logout"));
    }

    // A frame left alone neither repaints nor keeps a timer running.
    void idleFrameStaysQuiet() {
        // A badge and one completed loading cycle come first, so the parts that animate or update
        // have already run once before the frame is watched.
        signIn(facilityAccount());
        AppScaffold* scaffold = showScaffold(homeFields());
        scaffold->appBar()->setUnreadCount(3);
        loading().startLoading(QStringLiteral("busy"));
        loading().endLoading();
        QTest::qWait(100);

        // Counts paint events only; returning false leaves painting untouched.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } counter;
        // The filter is installed on each child that exists now, so widgets created later are not
        // counted.
        scaffold->installEventFilter(&counter);
        for (QWidget* child : scaffold->findChildren<QWidget*>())
            child->installEventFilter(&counter);
        QTest::qWait(500);
        QCOMPARE(counter.paints, 0);
        for (const QTimer* timer : scaffold->findChildren<QTimer*>())
            QVERIFY(!timer->isActive());
    }

    // The barrier must block input whether or not it shows a label.
    void loadingBlocksInput_data() {
        QTest::addColumn<bool>("withLabel");
        QTest::newRow("with label") << true;
        QTest::newRow("without label") << false;
    }

    void loadingBlocksInput() {
        QFETCH(bool, withLabel);
        window_ = std::make_unique<QWidget>();
        auto* content = new QWidget;
        auto* edit = new QLineEdit(content);
        edit->setGeometry(10, 10, 300, 40);
        auto* button = new QPushButton(QStringLiteral("Go"), content);
        button->setGeometry(10, 100, 300, 80);
        // An indicator over a plain content widget, without a scaffold, so only the indicator's
        // own blocking is tested.
        auto* indicator = new AppIndicator(content, window_.get());
        indicator->setGeometry(0, 0, 800, 600);
        window_->resize(800, 600);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&] { ++clicks; });
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);

        QWidget* barrier = find<QWidget>(indicator, "loadingBarrier");
        QLabel* label = find<QLabel>(indicator, "loadingLabel");
        QVERIFY(!barrier->isVisible());
        // The indicator's timer is taken to be its spinner; it must run only while loading.
        QTimer* spinner = indicator->findChild<QTimer*>();
        QVERIFY(spinner && !spinner->isActive());

        const QString text = S::current().text__launch_next_app();
        // The shared loading holder drives this indicator, which was never handed the holder
        // directly.
        loading().startLoading(withLabel ? std::optional(text) : std::nullopt);
        QVERIFY(barrier->isVisible());
        QCOMPARE(barrier->geometry(), indicator->rect());
        QCOMPARE(label->isVisible(), withLabel);
        if (withLabel) {
            QCOMPARE(label->text(), QStringLiteral("Launching next app..."));
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
            // The label sits in the lower half of the indicator.
            QVERIFY(label->geometry().top() > indicator->height() / 2);
        }
        QVERIFY(spinner->isActive());

        // A click, typing and a Tab while loading must reach neither the button nor the line edit
        // that had focus.
        clickOn(button);
        QTest::keyClick(window_->windowHandle(), Qt::Key_X);
        QTest::keyClick(window_->windowHandle(), Qt::Key_Tab);
        QTest::keyClick(window_->windowHandle(), Qt::Key_A);
        QCOMPARE(clicks, 0);
        QCOMPARE(edit->text(), QString());

        // After loading ends, the same inputs work again; the focus is set again before typing.
        loading().endLoading();
        QVERIFY(!barrier->isVisible());
        QVERIFY(!spinner->isActive());
        clickOn(button);
        QCOMPARE(clicks, 1);
        edit->setFocus();
        QTest::keyClick(window_->windowHandle(), Qt::Key_B);
        QCOMPARE(edit->text(), QStringLiteral("b"));
    }

    // The notice list and the player dialog: on the window's first showing they are built just
    // after its first frame, which does not wait for them; a screen shown in a window already on
    // screen has them before its own first frame. Either way the notice list lies over the
    // content and the account menu, and the player dialog over everything, the loading indicator
    // included.
    void overlaysFollowTheFirstFrame() {
        // Each factory makes a hidden, named widget, so the test can find the overlays and tell
        // when they were built. The scope guard clears the static factories even when a check
        // fails early.
        signIn(facilityAccount());
        const auto overlay = [](const char* name) {
            return [name](QWidget* parent) -> QWidget* {
                auto* widget = new QWidget(parent);
                widget->setObjectName(QString::fromLatin1(name));
                widget->hide();
                return widget;
            };
        };
        AppScaffold::setNoticeListFactory(overlay("testNoticeList"));
        AppScaffold::setPlayerDialogFactory(overlay("testPlayerDialog"));
        const auto resetFactories = qScopeGuard([] {
            AppScaffold::setNoticeListFactory({});
            AppScaffold::setPlayerDialogFactory({});
        });
        const auto overlaysOf = [](AppScaffold* scaffold) {
            return std::pair(scaffold->findChild<QWidget*>(QStringLiteral("testNoticeList")),
                             scaffold->findChild<QWidget*>(QStringLiteral("testPlayerDialog")));
        };

        // What the frame has while the window paints its first frame.
        window_ = std::make_unique<QWidget>();
        // Built by hand instead of with `showScaffold`, so the event watch can be in place before
        // the window's first `show`.
        auto* first = new AppScaffold(homeFields(), new QWidget, window_.get());
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(first);
        window_->resize(1280, 720);
        std::optional<bool> overlaysAtFirstFrame;
        EventWatch firstFrame([&](QObject* watched, QEvent* event) {
            // Records once, at the window's first frame, whether either overlay already existed;
            // the later check requires that neither did.
            if (!overlaysAtFirstFrame && FirstFrame::shownBy(watched, event) == window_.get()) {
                const auto [notices, players] = overlaysOf(first);
                overlaysAtFirstFrame = notices || players;
            }
        });
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QTRY_VERIFY(overlaysAtFirstFrame.has_value());
        QCOMPARE(*overlaysAtFirstFrame, false);
        QTRY_VERIFY(overlaysOf(first).first && overlaysOf(first).second);
        // The notice list is the last child of the area that holds the account menu, and the
        // player dialog is the last child of the scaffold, so each is drawn above its siblings.
        // Each overlay also fills its parent.
        const auto checkStacking = [&](AppScaffold* scaffold) {
            const auto [notices, players] = overlaysOf(scaffold);
            QWidget* area = notices->parentWidget();
            QCOMPARE(area, scaffold->menuBar()->parentWidget());
            QCOMPARE(area->children().last(), notices);
            QCOMPARE(players->parentWidget(), scaffold);
            QCOMPARE(scaffold->indicator()->parentWidget(), scaffold);
            QCOMPARE(scaffold->children().last(), players);
            QCOMPARE(notices->geometry(), area->rect());
            QCOMPARE(players->geometry(), scaffold->rect());
        };
        checkStacking(first);

        // The next screen of the window on screen.
        auto* next = new AppScaffold(homeFields(), new QWidget);
        next->hide();
        layout->addWidget(next);
        first->hide();
        next->show();
        // Checked without waiting: in a window already on screen, the overlays must exist as soon
        // as `show` returns.
        QVERIFY(overlaysOf(next).first && overlaysOf(next).second);
        QTRY_COMPARE(next->size(), window_->size());
        checkStacking(next);
    }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
