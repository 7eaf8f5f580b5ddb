// The input building blocks of the login screen and the profile forms, and the dialog in which the
// facility account picks a player, driven by the real login session over a made-up account service.

#include "data/app_context.h"
#include "domain/repository/user_repository.h"
#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "support/dot_env.h"
#include "support/offline_repositories.h"
#include "support/paint_check.h"
#include "support/temporary_store.h"
#include "view/component/form_group.h"
#include "view/component/profile/form_group.h"
#include "view/component/profile/form_section.h"
#include "view/component/switch_user/app_user_list.h"
#include "view/component/switch_user/app_user_list_modal.h"
#include "view/component/tovalin_dropdown_menu.h"
#include "view/component/tovalin_text_field.h"
#include "view/notifier/login_user_notifier.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QCoroSignal>

#include <memory>
#include <optional>

namespace {
// The account service as the session sees it. A held switch waits until the test releases it.
class FakeUserRepository : public UserRepository {
public:
    // The account that me() returns, and the object showModal compares the session's user against
    // to know the first sync has finished.
    UserPtr facility;
    // The answer to facilityUsers(). showModal replaces it before the window and session are
    // built, so the first sync already sees the intended list.
    QList<UserPtr> players;
    // Each id passed to switchUser, in call order. The id is appended before any wait, so a held
    // request shows up here at once.
    QList<qint64> switchRequests;
    // Counts me() calls. The last test waits for a second call, meaning the session has asked for
    // the account again after the initial sync.
    int meCalls = 0;
    // When true, switchUser suspends until the release timer fires instead of answering at once.
    bool holdSwitch = false;
    // Every held switchUser awaits this one timer's timeout, so a single start lets all pending
    // requests continue together.
    QTimer release;

    // Single-shot, so each start() emits timeout exactly once.
    FakeUserRepository() { release.setSingleShot(true); }

    // The unreachable co_return is what makes this a coroutine. The exception therefore goes to
    // the task's promise and surfaces where the task is awaited, not at the call.
    QCoro::Task<AuthPtr> login(QString, QString) override {
        throw std::logic_error("login is not part of these tests");
        co_return AuthPtr();
    }
    // Counts every call, so tests can tell whether the session has fetched the account again.
    QCoro::Task<UserPtr> me() override {
        ++meCalls;
        // QCoro moves out of an lvalue handed to co_return: hand it a copy.
        co_return UserPtr(facility);
    }
    // Hands back a copy, so the stored players list stays intact for repeated syncs.
    QCoro::Task<QList<UserPtr>> facilityUsers() override { co_return QList<UserPtr>(players); }
    // A no-op, because no test here saves a profile.
    QCoro::Task<void> updateProfile(QString, UserProfileOptions) override { co_return; }
    // Records the id, waits on release if held, then answers with an Auth built from "player-"
    // plus the id, for example "player-23" for id 23.
    QCoro::Task<AuthPtr> switchUser(qint64 userId) override {
        switchRequests.append(userId);
        if (holdSwitch)
            co_await qCoro(&release, &QTimer::timeout);
        co_return std::make_shared<const Auth>(
            Auth{QStringLiteral("player-") + QString::number(userId)});
    }
    // A no-op, because policy approval is not exercised here.
    QCoro::Task<void> approvePolicy() override { co_return; }
};

// Parses the JSON text with nlohmann's ordered_json and builds a User from it. Malformed text
// throws from parse.
UserPtr userFromJson(const char* json) {
    return User::fromJson(nlohmann::ordered_json::parse(json));
}

// The facility account carries an id and a nested workplace object, but no kana name.
UserPtr facilityAccount() {
    return userFromJson(R"({"id": 1, "email": "staff@example.com", "full_name": "Yamada Hanako",
        "workplace": {"id": 10, "name": "Riverside Clinic", "organization": "Riverside Corp."}})");
}

// The three players differ in which name fields they carry. The first has a name and a kana name,
// the second only a name, and the third neither. listShowsEveryPlayer relies on this to check the
// title format for each case.
QList<UserPtr> threePlayers() {
    return {
        userFromJson(R"({"id": 21, "email": "taro@example.com", "full_name": "Sato Taro",
            "full_name_kana": "サトウ タロウ"})"),
        userFromJson(R"({"id": 22, "email": "jiro@example.com", "full_name": "Suzuki Jiro"})"),
        userFromJson(R"({"id": 23, "email": "anon@example.com"})"),
    };
}

// Renders the widget off-screen and reads one pixel, with the point in the widget's own
// coordinates.
QColor colourAt(QWidget* widget, QPoint point) {
    return widget->grab().toImage().pixelColor(point);
}

// A rough threshold. For example, (200, 40, 40) counts as reddish, while (120, 120, 120) or (200,
// 120, 40) do not.
bool isReddish(const QColor& colour) {
    return colour.red() > 150 && colour.green() < 100 && colour.blue() < 100;
}
} // namespace

class FormComponentsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryStore> settings_;
    // Shared with Providers, so tests can change the fake's answers and read the calls the session
    // made.
    std::shared_ptr<FakeUserRepository> repository_;
    // Owns the host window, and through Qt parenting the modal that showModal creates on it. It is
    // reset first in cleanup.
    std::unique_ptr<QWidget> window_;
    // Descriptions of failures from detached tasks, gathered by the handler set in init. cleanup
    // fails the test if any are present.
    QStringList failures_;

    // Returns the notifier of whichever Providers instance is current. Because init installs a
    // fresh instance for every test, each test gets a new session.
    LoginUserNotifier& session() { return Providers::instance().loginUserNotifier(); }

    // A 1280 x 720 window with the dialog over it, once the facility's players have loaded.
    AppUserListModal* showModal(QList<UserPtr> players) {
        // The list is moved in, so the expected size must be read from repository_ afterwards
        // rather than from the parameter.
        repository_->players = std::move(players);
        const qsizetype expected = repository_->players.size();
        window_ = std::make_unique<QWidget>();
        window_->resize(1280, 720);
        // The modal is a child of the window, so destroying window_ also destroys it.
        auto* modal = new AppUserListModal(window_.get());
        window_->show();
        // Makes the window active so that mouse and key events sent by QTest reach its widgets.
        QApplication::setActiveWindow(window_.get());
        if (!QTest::qWaitForWindowExposed(window_.get()))
            qWarning("window not exposed");
        // The session syncs on its own as soon as it exists.
        const bool loaded = QTest::qWaitFor([&] {
            // Both conditions are needed. The user arrives from me(), and the player list arrives
            // from facilityUsers().
            return session().state().user == repository_->facility &&
                   session().state().facilityUsers.size() == expected;
        });
        // On timeout, logs the call count, whether a user is set, the list size and any async
        // failures, then returns nullptr so the caller's QVERIFY(modal) fails.
        if (!loaded)
            qWarning() << "session not loaded:" << repository_->meCalls
                       << bool(session().state().user) << session().state().facilityUsers.size()
                       << failures_;
        return loaded ? modal : nullptr;
    }

    // The state is checked right after the task starts, so this relies on the toggle setting the
    // flag before it first suspends. It is a toggle, so call it only while the dialog is closed.
    void openModal() {
        Async::startDetached(session().toggleAppUserListModal());
        // A QVERIFY failure here returns from this helper only. The calling test records the
        // failure but carries on.
        QVERIFY(session().state().showAppUserListModal);
    }

    // Rows are found by the name "appUserRow_" plus the id (for example "appUserRow_22") and
    // clicked at the centre of their visual rect, in viewport coordinates.
    void clickRow(AppUserList* list, qint64 id) {
        const QModelIndex index =
            list->rowNamed(QStringLiteral("appUserRow_") + QString::number(id));
        QVERIFY(index.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }

    // Reads the display text of column 0 for every row, in model order.
    static QStringList rowTitles(const AppUserList* list) {
        QStringList titles;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            titles << list->model()->index(row, 0).data().toString();
        return titles;
    }
    // Collects the user id of each row whose IsCurrentRole is true, in other words the rows
    // showing the check mark.
    static QList<qint64> checkedIds(const AppUserList* list) {
        QList<qint64> ids;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data(AppUserList::IsCurrentRole).toBool())
                ids << index.data(AppUserList::UserIdRole).toLongLong();
        }
        return ids;
    }

private slots:
    // Runs once before all tests, not per test.
    void initTestCase() { TestSupport::useBuildAssets(); }

    // Runs before every test, so each test starts with its own store, environment, fake service
    // and Providers.
    void init() {
        settings_ = std::make_unique<TestSupport::TemporaryStore>();
        // The profile holder the session reloads reaches for a client at this address; nothing
        // listens there.
        dotenv().loadFromString(
            QStringLiteral("APP_ENVIRONMENT=staging\nAPI_BASE_URL=http://127.0.0.1:9"));

        // A new fake per test, so call counts and held switches never carry over between tests.
        repository_ = std::make_shared<FakeUserRepository>();
        repository_->facility = facilityAccount();
        // Set before the session exists, so it never reaches for the real account service.
        Providers::setInstance(std::make_unique<Providers>());
        Providers::instance().setUserRepository(repository_);
        // Every other repository comes from the offline set. The fake user repository was
        // installed first.
        TestSupport::useOfflineRepositories(Providers::instance());

        failures_.clear();
        // Failures from detached tasks are recorded rather than raised, then checked in cleanup.
        Async::setFailureHandler(
            [this](std::exception_ptr error) { failures_ << Async::describe(error); });
    }

    // The window, and the modal that follows the session, are destroyed first, while that session
    // still exists. Only then is the Providers instance replaced.
    void cleanup() {
        window_.reset();
        Providers::setInstance(std::make_unique<Providers>());
        Async::setFailureHandler({});
        AppContext::resetForTesting();
        settings_.reset();
        dotenv().clear();
        S::resetForTesting();
        // Checked last, so failures raised during the teardown steps above also fail the test.
        QVERIFY2(failures_.isEmpty(), qPrintable(failures_.join(u'\n')));
    }

    // --- text field -------------------------------------------------------------------------

    void textFieldFollowsBufferBothWays() {
        TextBufferPtr buffer = makeTextBuffer(QStringLiteral("ab"));
        TovalinTextField field(buffer, QStringLiteral("ID (email address)"));
        QCOMPARE(field.text(), QStringLiteral("ab"));

        // Two spies. One counts buffer changes, the other counts edits the field reports as typed
        // by the user.
        QSignalSpy bufferChanges(buffer.get(), &TextBuffer::textChanged);
        QSignalSpy fieldEdits(&field, &QLineEdit::textEdited);
        // Puts the cursor after "ab" so the typed characters append to it, giving "abcd".
        field.setCursorPosition(2);
        QTest::keyClicks(&field, QStringLiteral("cd"));
        QCOMPARE(buffer->text(), QStringLiteral("abcd"));
        // One change per key: the field does not write the buffer's echo back.
        QCOMPARE(bufferChanges.size(), 2);

        // A change made elsewhere (clearing the password after a login) shows without counting as
        // an edit, so it does not come back into the buffer.
        buffer->setText(QStringLiteral("xyz"));
        // The field shows the buffer's new text. fieldEdits stays at 2 because QLineEdit emits
        // textEdited only for user edits, not for text set by code.
        QCOMPARE(field.text(), QStringLiteral("xyz"));
        QCOMPARE(fieldEdits.size(), 2);
        buffer->clear();
        QCOMPARE(field.text(), QString());
        // Four changes in all: two typed keys, setText and clear. Neither outside change was
        // echoed back.
        QCOMPARE(bufferChanges.size(), 4);
    }

    // Screen readers and voice control set a field's text through the accessibility interface
    // (AT-SPI's editable text, UI Automation's value pattern); the buffer must follow as it does
    // for typing, and its own echo must not come back.
    void textFieldTakesTextSetThroughAccessibility_data() {
        // Runs the test once through the editable-text interface and once through the accessible
        // Value text.
        QTest::addColumn<bool>("asValue");
        QTest::newRow("editable text") << false;
        QTest::newRow("value") << true;
    }
    void textFieldTakesTextSetThroughAccessibility() {
        QFETCH(bool, asValue);
        TextBufferPtr buffer = makeTextBuffer(QStringLiteral("old"));
        TovalinTextField field(buffer);
        QSignalSpy bufferChanges(buffer.get(), &TextBuffer::textChanged);
        // The interface that assistive tools use for this field. The test fails if the widget
        // provides none.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&field);
        QVERIFY(accessible);
        const QString spoken = QStringLiteral("staff@example.com");
        if (asValue) {
            accessible->setText(QAccessible::Value, spoken);
        } else {
            QVERIFY(accessible->editableTextInterface());
            // Replaces the whole range from 0 to the current length, so "old" is replaced
            // completely by the new text.
            accessible->editableTextInterface()->replaceText(0, field.text().size(), spoken);
        }
        QCOMPARE(field.text(), spoken);
        QCOMPARE(buffer->text(), spoken);
        // Exactly one buffer change for the whole replacement, not one per character.
        QCOMPARE(bufferChanges.size(), 1);

        // A buffer change must reach the field and raise the count only to 2, proving the field
        // did not write it back.
        buffer->setText(QStringLiteral("from the state"));
        QCOMPARE(field.text(), QStringLiteral("from the state"));
        QCOMPARE(bufferChanges.size(), 2);
    }

    void textFieldObscure_data() {
        QTest::addColumn<bool>("obscure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << false << QStringLiteral("pw1");
        // In obscured mode the field shows one mask character per typed character, while the
        // buffer still holds the plain text.
        QTest::newRow("obscured") << true << QStringLiteral("•••");
    }
    void textFieldObscure() {
        QFETCH(bool, obscure);
        QFETCH(QString, shown);
        TextBufferPtr buffer = makeTextBuffer();
        TovalinTextField field(buffer, {}, obscure);
        field.ensurePolished();
        QTest::keyClicks(&field, QStringLiteral("pw1"));
        QCOMPARE(buffer->text(), QStringLiteral("pw1"));
        // displayText is what is drawn. text() would return "pw1" in both rows.
        QCOMPARE(field.displayText(), shown);
    }

    void textFieldShowsHintOnlyWhileEmpty() {
        TextBufferPtr buffer = makeTextBuffer();
        TovalinTextField field(buffer, QStringLiteral("Password"));
        TovalinTextField bare(makeTextBuffer());
        field.resize(240, 40);
        bare.resize(240, 40);
        // Something grey is drawn where the hint goes; the bare field stays white there.
        const auto greyPixels = [](QWidget* widget) {
            const QImage image = widget->grab().toImage();
            int count = 0;
            for (int x = 12; x < 120; ++x)
                for (int y = 12; y < image.height() - 12; ++y)
                    if (image.pixelColor(x, y).lightness() < 230)
                        ++count;
            return count;
        };
        QVERIFY(greyPixels(&field) > 0);
        QCOMPARE(greyPixels(&bare), 0);
        // Even a single space hides the hint, because a QLineEdit placeholder is drawn only while
        // the text is empty. A space draws nothing dark.
        buffer->setText(QStringLiteral(" "));
        QCOMPARE(greyPixels(&field), 0);
    }

    // --- labelled field ---------------------------------------------------------------------

    void labelledFieldPutsLabelAboveControl() {
        auto* control = new TovalinTextField(makeTextBuffer());
        FormGroup group(QStringLiteral("Password"), control);
        group.resize(300, group.sizeHint().height());
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        const QLabel* label = group.label();
        QCOMPARE(label->text(), QStringLiteral("Password"));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        // QRect::bottom is top + height − 1, so the +1 gives the first row below the label. For
        // example, a label at top 0 and 20 high has bottom 19, so the control must start at 28, an
        // 8-pixel gap.
        QCOMPARE(control->geometry().top(), label->geometry().bottom() + 1 + 8);
        // The control's accessible name comes from the label text, so screen readers announce the
        // label.
        QCOMPARE(control->accessibleName(), QStringLiteral("Password"));
    }

    // --- profile input group ----------------------------------------------------------------

    void profileGroupBoxWidths_data() {
        // The box shrinks by 8 pixels for each input after the first: 0, 8 and 16.
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("narrower");
        QTest::newRow("one input") << 1 << 0;
        QTest::newRow("two inputs") << 2 << 8;
        QTest::newRow("three inputs") << 3 << 16;
    }
    void profileGroupBoxWidths() {
        QFETCH(int, inputs);
        QFETCH(int, narrower);
        QWidget window;
        QList<FormGroupInput> list;
        for (int i = 0; i < inputs; ++i)
            list.append({true, QStringLiteral("Field %1").arg(i), std::nullopt,
                         new TovalinTextField(makeTextBuffer())});
        // 1000 wide with 50 on each side: 900 to share.
        auto& group = *new profile::FormGroup(list, 50, &window);
        // heightForWidth gives the height the group needs at this width, so the whole layout fits.
        group.resize(1000, group.heightForWidth(1000));
        window.show();
        const auto boxes = group.findChildren<QFrame*>(QStringLiteral("formGroupBox"));
        QCOMPARE(boxes.size(), inputs);
        // Cells run left to right from the 50-pixel side padding. With three inputs, each is 900 /
        // 3 = 300 wide, starting at 50, 350 and 650.
        int expectedLeft = 50;
        for (int i = 0; i < inputs; ++i) {
            const QRect cell = group.cellRect(i);
            QCOMPARE(cell.left(), expectedLeft);
            QCOMPARE(cell.width(), 900 / inputs);
            expectedLeft += cell.width();
            const QFrame* box = boxes.at(i);
            const QLabel* label =
                group.findChild<QLabel*>(QStringLiteral("formGroupLabel_%1").arg(i));
            QCOMPARE(box->geometry().left(), cell.left());
            // For example, two inputs give 900 / 2 − 8 = 442 for both the box and its label, and
            // three give 300 − 16 = 284.
            QCOMPARE(box->width(), cell.width() - narrower);
            QCOMPARE(label->width(), cell.width() - narrower);
            QVERIFY(label->geometry().bottom() < box->geometry().top());
            // At least 16 pixels of space above each box and below it.
            QVERIFY(box->geometry().top() >= 16);
            QVERIFY(group.height() - box->geometry().bottom() - 1 >= 16);
        }
    }

    void profileGroupMarksErrors() {
        QList<FormGroupInput> list{
            {true, QStringLiteral("Facility name"), QStringLiteral("Facility name is required."),
             new TovalinTextField(makeTextBuffer())},
            {true, QStringLiteral("Phone"), std::nullopt, new TovalinTextField(makeTextBuffer())},
        };
        // Zero side padding, so the cells share the full 800-pixel width.
        profile::FormGroup group(list, 0);
        group.resize(800, group.heightForWidth(800));
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));

        const auto boxes = group.findChildren<QFrame*>(QStringLiteral("formGroupBox"));
        QCOMPARE(boxes.size(), 2);
        auto* error = group.findChild<QLabel*>(QStringLiteral("formGroupError_0"));
        auto* noError = group.findChild<QLabel*>(QStringLiteral("formGroupError_1"));
        // Only the input that has a message shows an error label. The other input's label exists
        // but is hidden.
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Facility name is required."));
        QVERIFY(isReddish(error->palette().color(QPalette::WindowText)));
        // The error sits 8 pixels below its box, using the same bottom + 1 arithmetic as in the
        // labelled field test.
        QCOMPARE(error->geometry().top(), boxes.at(0)->geometry().bottom() + 1 + 8);
        QVERIFY(!noError->isVisible());

        // The border is what a person sees: red around the faulty input, dark grey elsewhere.
        const int middle = boxes.at(0)->height() / 2;
        // Column 0 is the box's left edge, where the border is drawn.
        QVERIFY(isReddish(colourAt(boxes.at(0), QPoint(0, middle))));
        const QColor plain = colourAt(boxes.at(1), QPoint(0, middle));
        QVERIFY(!isReddish(plain));
        // Lightness below 140 means a dark border, not merely a non-red one.
        QVERIFY(plain.lightness() < 140);

        // Every input carries the required mark.
        for (int i = 0; i < 2; ++i)
            QVERIFY(group.findChild<QLabel*>(QStringLiteral("formGroupLabel_%1").arg(i))
                        ->text()
                        .contains(u'*'));
    }

    void formSectionIsCentredWithRequiredNote() {
        // The test checks that the 800-wide bar is centred in 1000 pixels, so its left edge is
        // (1000 − 800) / 2 = 100. It also checks that the labels stay at least 20 pixels inside
        // both ends of the bar.
        FormSection section(QStringLiteral("Facility"), 16, 6, 20, 800);
        section.resize(1000, section.sizeHint().height());
        section.show();
        QCOMPARE(section.barRect().width(), 800);
        QCOMPARE(section.barRect().left(), 100);
        QCOMPARE(section.titleLabel()->text(), QStringLiteral("Facility"));
        QCOMPARE(section.requiredLabel()->text(), QStringLiteral("※Required"));
        QVERIFY(section.titleLabel()->geometry().left() >= 100 + 20);
        QVERIFY(section.requiredLabel()->geometry().right() <= 900 - 20);
        QVERIFY(section.titleLabel()->geometry().right() <
                section.requiredLabel()->geometry().left());
    }

    // --- dropdown ---------------------------------------------------------------------------

    void dropdownShowsSelectedEntry_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent") << QVariant() << false << QString();
        // An id that is present but matches no entry shows nothing and selects no row.
        QTest::newRow("unknown id") << QVariant(qint64(99)) << true << QString();
        QTest::newRow("labelled") << QVariant(qint64(2)) << true << QStringLiteral("Leg");
        // An entry with no label shows its id as its text, here "3".
        QTest::newRow("without label") << QVariant(qint64(3)) << true << QStringLiteral("3");
    }
    void dropdownShowsSelectedEntry() {
        QFETCH(QVariant, value);
        QFETCH(bool, present);
        QFETCH(QString, shown);
        QList<QVariant> chosen;
        TovalinDropdownMenu menu({{qint64(1), QStringLiteral("Arm")},
                                  {qint64(2), QStringLiteral("Leg")},
                                  {qint64(3), std::nullopt}},
                                 present ? std::optional<QVariant>(value) : std::nullopt,
                                 [&chosen](const QVariant& v) { chosen << v; });
        QCOMPARE(menu.count(), 3);
        QCOMPARE(menu.itemText(0), QStringLiteral("Arm"));
        QCOMPARE(menu.itemText(2), QStringLiteral("3"));
        QCOMPARE(menu.currentText(), shown);
        // The current index is negative exactly when nothing is shown.
        QCOMPARE(menu.currentIndex() < 0, shown.isEmpty());
        // Showing a value is not a choice.
        menu.setValue(qint64(1));
        QCOMPARE(menu.currentText(), QStringLiteral("Arm"));
        QVERIFY(chosen.isEmpty());
    }

    void dropdownChoiceCallsAction() {
        QList<QVariant> chosen;
        TovalinDropdownMenu menu(
            {{qint64(1), QStringLiteral("Arm")}, {qint64(2), QStringLiteral("Leg")}}, qint64(1),
            [&chosen](const QVariant& v) { chosen << v; });
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Key_Down on a focused combo box moves to the next entry. This is a user choice, so the
        // action runs once, with id 2.
        QTest::keyClick(&menu, Qt::Key_Down);
        QCOMPARE(chosen, QList<QVariant>{QVariant(qint64(2))});
        QCOMPARE(menu.currentText(), QStringLiteral("Leg"));
        QCOMPARE(menu.value(), std::optional<QVariant>(qint64(2)));
    }

    // --- player switching dialog ------------------------------------------------------------

    void modalFollowsSession() {
        AppUserListModal* modal = showModal(threePlayers());
        QVERIFY(modal);
        // The dialog stays hidden until the session's flag is set.
        QVERIFY(!modal->isVisible());
        openModal();
        QVERIFY(modal->isVisible());
        // The dialog covers the whole window, and its panel is 1024 wide, no taller than 720 and
        // centred.
        QCOMPARE(modal->geometry(), window_->rect());
        QCOMPARE(modal->findChild<QLabel*>(QStringLiteral("appUserListModalTitle"))->text(),
                 QStringLiteral("Select player to switch."));
        QCOMPARE(modal->panel()->width(), 1024);
        QVERIFY(modal->panel()->height() <= 720);
        QCOMPARE(modal->panel()->geometry().center(), window_->rect().center());
        // The screen is dimmed with black at 38 %.
        const QColor dimmed = window_->grab().toImage().pixelColor(10, 10);
        // Checked as a range rather than an exact colour: partly dimmed, neither untouched nor
        // black. The colour's name goes into the failure message.
        QVERIFY2(dimmed.lightness() > 100 && dimmed.lightness() < 200, qPrintable(dimmed.name()));

        // A click on the panel keeps it; a click next to it asks the session to hide it.
        QTest::mouseClick(modal, Qt::LeftButton, {}, modal->panel()->geometry().center());
        QVERIFY(session().state().showAppUserListModal);
        QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(10, 10));
        // Clicking beside the panel clears the session flag, and the dialog hides because it
        // follows the flag.
        QVERIFY(!session().state().showAppUserListModal);
        QVERIFY(!modal->isVisible());

        openModal();
        QVERIFY(modal->isVisible());
        // The close button is found by its object name, and its accessible name is checked as
        // well.
        auto* close = modal->findChild<QToolButton*>(QStringLiteral("appUserListModalCloseButton"));
        QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!session().state().showAppUserListModal);
        QVERIFY(!modal->isVisible());
        // Closing the dialog in any of these ways never asks for a switch.
        QVERIFY(repository_->switchRequests.isEmpty());
    }

    void listShowsEveryPlayer() {
        AppUserListModal* modal = showModal(threePlayers());
        QVERIFY(modal);
        openModal();
        const AppUserList* list = modal->list();
        // Each title is the name followed by the kana name in parentheses. Missing fields become
        // empty, so the third player's title is just "()".
        QCOMPARE(rowTitles(list),
                 (QStringList{QStringLiteral("Sato Taro(サトウ タロウ)"),
                              QStringLiteral("Suzuki Jiro()"), QStringLiteral("()")}));
        // Rows follow the order facilityUsers returned, so id 22 is at row 1.
        const QModelIndex second = list->rowNamed(QStringLiteral("appUserRow_22"));
        QCOMPARE(second.row(), 1);
        QCOMPARE(second.data(AppUserList::SubtitleRole).toString(),
                 QStringLiteral("jiro@example.com"));
        QCOMPARE(second.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Suzuki Jiro()"));
        // The last row's bottom lies inside the list, so all three rows fit without scrolling.
        QVERIFY(list->visualRect(list->model()->index(2, 0)).bottom() < list->height());
        // Nobody is switched in yet: no check mark anywhere.
        QVERIFY(checkedIds(list).isEmpty());
    }

    void noPlayersShowsTitleAndEmptyList() {
        AppUserListModal* modal = showModal({});
        QVERIFY(modal);
        openModal();
        QVERIFY(modal->isVisible());
        QCOMPARE(modal->findChild<QLabel*>(QStringLiteral("appUserListModalTitle"))->text(),
                 QStringLiteral("Select player to switch."));
        // With no players the list is still shown, with zero rows.
        QVERIFY(modal->list()->isVisible());
        QCOMPARE(modal->list()->model()->rowCount(), 0);
    }

    // A list longer than the dialog scrolls without leaving traces along the panel's edges.
    void longListScrollsCleanly() {
        // Thirty players, ids 100 to 129, which is more than the panel can show at once.
        QList<UserPtr> players;
        for (int id = 100; id < 130; ++id)
            players << userFromJson(
                QStringLiteral(
                    R"({"id": %1, "email": "p%1@example.com", "full_name": "Player %1"})")
                    .arg(id)
                    .toUtf8()
                    .constData());
        AppUserListModal* modal = showModal(players);
        QVERIFY(modal);
        openModal();
        // The panel's rectangle in window coordinates, which the trace check compares the scrolled
        // window against.
        const QRect panel(modal->panel()->mapTo(window_.get(), QPoint(0, 0)),
                          modal->panel()->size());
        // Returns a description of each trace found. An empty list means the scrolling left
        // nothing behind.
        const QStringList traces =
            TestSupport::tracesAfterScrolling(window_.get(), modal->list(), panel);
        QVERIFY2(traces.isEmpty(), qPrintable(traces.join(u'\n')));
    }

    void clickingRowSwitchesAndClosesWhenGranted() {
        AppUserListModal* modal = showModal(threePlayers());
        QVERIFY(modal);
        // Keeps each switch request pending until release fires.
        repository_->holdSwitch = true;
        openModal();
        AppUserList* list = modal->list();

        // The click reaches the service at once, even though the request then waits.
        clickRow(list, 22);
        QCOMPARE(repository_->switchRequests, QList<qint64>{22});
        // While the request runs the dialog stays open and takes further clicks.
        QTest::qWait(50);
        QVERIFY(modal->isVisible());
        QVERIFY(checkedIds(list).isEmpty());
        // A second click while the first request is pending sends another request, and does not
        // block.
        clickRow(list, 23);
        QCOMPARE(repository_->switchRequests, (QList<qint64>{22, 23}));

        // start(0) fires at the next event loop pass, which resumes both held requests, 22 and 23.
        repository_->release.start(0);
        // QTRY_VERIFY keeps processing events until the condition holds or QTest's default timeout
        // passes.
        QTRY_VERIFY(!session().state().showAppUserListModal);
        QVERIFY(!modal->isVisible());
        // The session holds the later pick, 23, rather than the first, 22.
        QCOMPARE(session().state().temporaryAuth->appUserId, std::optional<qint64>(23));

        // Opened again over the same list (the made-up service keeps answering with the
        // facility), the switched-in player carries the check mark, nobody else.
        QTRY_VERIFY(repository_->meCalls >= 2);
        // The dialog was closed by the switch, so the toggle opens it again.
        openModal();
        // QTRY_COMPARE is needed because the check mark may only update after later events.
        QTRY_COMPARE(checkedIds(list), QList<qint64>{23});
    }
};

// QTEST_MAIN creates the application and runs each private slot in declaration order, with init
// and cleanup around every test.
QTEST_MAIN(FormComponentsTest)
#include "form_components_test.moc"
