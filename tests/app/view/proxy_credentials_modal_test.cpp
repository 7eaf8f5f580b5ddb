// The dialog a proxy's 407 opens over the current screen: what it says in both languages, the
// names assistive technology reads, and the answers a person gives by keyboard and mouse.

#include "l10n/s.h"
#include "router.h"
#include "support/async.h"
#include "support/user_folders.h"
#include "view/component/my_alert_dialog.h"
#include "view/component/proxy_credentials_modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
using Answer = std::optional<std::optional<ProxyCredentials>>;

// Runs one ask to its end and stores the result. The outer optional stays empty until the ask
// returns, and an empty inner optional means the person declined. The answer is held through a
// shared pointer, so the detached task and the test each keep it alive, whichever finishes last.
QCoro::Task<void> askInto(std::shared_ptr<Answer> answer, QString host, QString previousUser) {
    *answer = co_await ProxyCredentialsModal::ask(std::move(host), std::move(previousUser));
}
} // namespace

class ProxyCredentialsModalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window_;

    // Searches the whole window by object name on each call, so it returns null once the dialog
    // has been removed; `QTRY_VERIFY(!modal())` relies on that to see it close.
    ProxyCredentialsModal* modal() const {
        return window_->findChild<ProxyCredentialsModal*>(u"proxyCredentialsModal"_s);
    }
    // Returns null instead of searching a missing dialog; callers that dereference the result need
    // the dialog to be open.
    template <typename T> T* in(const QString& name) const {
        return modal() ? modal()->findChild<T*>(name) : nullptr;
    }
    // Each character is sent as a Latin-1 key through the window handle, so it reaches whichever
    // widget has focus; text outside Latin-1 would not type correctly.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(window_->windowHandle(), c.toLatin1());
    }
    // Goes through the window handle like `type`, so focus decides which control handles the key.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window_->windowHandle(), key, modifiers);
    }

private slots:
    void initTestCase() { TestSupport::useBuildAssets(); }

    // The router gets a single route "/" shown in a stack inside the window, which gives the
    // dialog a screen to open over. The test waits for the window to become active because key
    // clicks only reach a focused widget in the active window.
    void init() {
        S::load(QLocale(u"en"_s));
        window_ = std::make_unique<QWidget>();
        window_->resize(1280, 720);
        auto* stack = new QStackedWidget(window_.get());
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        Router::instance().setRoutes({{u"/"_s, [](const QUrlQuery&) { return new QWidget; }}});
        Router::instance().attach(stack);
        Router::instance().go(u"/"_s);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    // The router is detached before the window, and the stack it was attached to, is destroyed.
    void cleanup() {
        Router::instance().detach();
        window_.reset();
        S::resetForTesting();
    }

    void saysWhatItAsksAndWhom_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("host");
        QTest::newRow("en") << u"en"_s << u"The proxy server asks for a user name and password."_s
                            << u"Proxy server: proxy.facility.example"_s;
        QTest::newRow("ja") << u"ja"_s
                            << u"プロキシサーバーがユーザー名とパスワードを求めています。"_s
                            << u"プロキシサーバー: proxy.facility.example"_s;
    }

    // Each row loads its own locale and keeps the loaded catalogue, so the accessible names are
    // compared against the texts of the language being shown rather than English.
    void saysWhatItAsksAndWhom() {
        QFETCH(QString, locale);
        QFETCH(QString, message);
        QFETCH(QString, host);
        const S& s = S::load(QLocale(locale));
        auto answer = std::make_shared<Answer>();
        Async::startDetached(askInto(answer, u"proxy.facility.example"_s, {}));
        QTRY_VERIFY(modal() && modal()->isVisible());
        QCOMPARE(in<QLabel>(u"proxyCredentialsMessage"_s)->text(), message);
        QCOMPARE(in<QLabel>(u"proxyCredentialsHost"_s)->text(), host);
        // Every control is named for assistive technology, in the language shown.
        QCOMPARE(in<QLineEdit>(u"proxyUserField"_s)->accessibleName(), s.label__user_name());
        QCOMPARE(in<QLineEdit>(u"proxyPasswordField"_s)->accessibleName(), s.label__password());
        QCOMPARE(in<QLineEdit>(u"proxyPasswordField"_s)->echoMode(), QLineEdit::Password);
        QCOMPARE(in<QCheckBox>(u"proxyRememberBox"_s)->accessibleName(), s.label__proxy_remember());
        QCOMPARE(in<QPushButton>(u"proxyOkButton"_s)->accessibleName(), s.button__ok());
        QCOMPARE(in<QPushButton>(u"proxyCancelButton"_s)->accessibleName(), s.button__cancel());
        // Escape ends the ask, so the detached task finishes inside this test. The answer then has
        // a value whose inner optional is empty, which means declined.
        key(Qt::Key_Escape);
        QTRY_VERIFY(answer->has_value());
        QVERIFY(!answer->value().has_value());
    }

    // Keyboard only: the focus starts where typing is needed, Tab walks the fields, Space ticks
    // "Remember", Enter answers, Escape declines; an empty user name answers nothing yet.
    void answersByKeyboardAndMouse_data() {
        // `steps` is a space-separated script run by `answersByKeyboardAndMouse`: "type:X",
        // "click:objectName", "tab", "backtab", "space", "enter", "enter-stays", "escape".
        QTest::addColumn<QString>("previousUser");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("remember");
        // Trace: focus starts on the user field, Tab moves to the password, Tab moves to Remember,
        // Space ticks it, Backtab returns to the password, and Enter answers with remember set.
        QTest::newRow("typed, remembered, Enter")
            << QString() << u"type:staff tab type:pw tab space backtab enter"_s << true
            << u"staff"_s << true;
        QTest::newRow("typed, Enter on Remember")
            << QString() << u"type:staff tab type:pw tab space enter"_s << true << u"staff"_s
            << true;
        // With a previous user, focus starts on the password field. By this row's expectation, two
        // Tabs from there reach Cancel, and Enter on Cancel declines.
        QTest::newRow("Enter on Cancel")
            << u"staff"_s << u"type:pw tab tab enter"_s << false << QString() << false;
        QTest::newRow("the user name offered again, password, Enter")
            << u"staff"_s << u"type:pw enter"_s << true << u"staff"_s << false;
        // The first Return arrives while the user name is empty and must leave the dialog open.
        // The name is then typed into the field that still has focus.
        QTest::newRow("an empty user name stays, then typed")
            << QString() << u"enter-stays type:nurse tab type:pw enter"_s << true << u"nurse"_s
            << false;
        QTest::newRow("Escape") << QString() << u"type:staff escape"_s << false << QString()
                                << false;
        QTest::newRow("Cancel clicked")
            << u"staff"_s << u"click:proxyCancelButton"_s << false << QString() << false;
        QTest::newRow("OK clicked")
            << u"staff"_s << u"type:pw click:proxyOkButton"_s << true << u"staff"_s << false;
    }

    void answersByKeyboardAndMouse() {
        QFETCH(QString, previousUser);
        QFETCH(QString, steps);
        QFETCH(bool, answered);
        QFETCH(QString, user);
        QFETCH(bool, remember);
        auto answer = std::make_shared<Answer>();
        Async::startDetached(askInto(answer, u"proxy.facility.example"_s, previousUser));
        QTRY_VERIFY(modal() && modal()->isVisible());
        // With no previous user the person must type a name first, so focus starts on the user
        // field; otherwise the name is filled in and focus starts on the password.
        QTRY_COMPARE(QApplication::focusWidget(), previousUser.isEmpty()
                                                      ? in<QWidget>(u"proxyUserField"_s)
                                                      : in<QWidget>(u"proxyPasswordField"_s));
        // Words that match no branch are ignored, so a misspelt step passes silently.
        const QStringList list = steps.split(u' ');
        for (const QString& step : list) {
            if (step.startsWith(u"type:"))
                type(step.mid(5));
            else if (step.startsWith(u"click:"))
                QTest::mouseClick(in<QPushButton>(step.mid(6)), Qt::LeftButton);
            else if (step == u"tab")
                key(Qt::Key_Tab);
            else if (step == u"backtab")
                key(Qt::Key_Backtab, Qt::ShiftModifier);
            else if (step == u"space")
                key(Qt::Key_Space);
            else if (step == u"enter" || step == u"enter-stays")
                key(Qt::Key_Return);
            else if (step == u"escape")
                key(Qt::Key_Escape);
            // "enter-stays" has already sent Return above; the 50 ms wait gives any answer time to
            // arrive before the test checks that none did.
            if (step == u"enter-stays") {
                // Nothing to answer with yet: the dialog stays, the user name field focused.
                QTest::qWait(50);
                QVERIFY(!answer->has_value());
                QVERIFY(modal() && modal()->isVisible());
                QCOMPARE(QApplication::focusWidget(), in<QWidget>(u"proxyUserField"_s));
            }
        }
        // Both the answer and the removal of the dialog are awaited, so an answered dialog left on
        // screen fails the test.
        QTRY_VERIFY(answer->has_value());
        QTRY_VERIFY(!modal());
        QCOMPARE(answer->value().has_value(), answered);
        if (!answered)
            return;
        // Every answered row types "pw", which is why the password is compared against a fixed
        // value.
        const ProxyCredentials given = *answer->value();
        QCOMPARE(given.user, user);
        QCOMPARE(given.password, u"pw"_s);
        QCOMPARE(given.remember, remember);
    }

    // Without a screen to show it over, nobody is asked.
    void noScreenNoQuestion() {
        // With the router detached there is no screen to show over, so the ask must finish as
        // declined without any input.
        Router::instance().detach();
        auto answer = std::make_shared<Answer>();
        Async::startDetached(askInto(answer, u"proxy.facility.example"_s, {}));
        QTRY_VERIFY(answer->has_value());
        QVERIFY(!answer->value().has_value());
    }
};

QTEST_MAIN(ProxyCredentialsModalTest)
#include "proxy_credentials_modal_test.moc"
