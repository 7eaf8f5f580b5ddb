/*
 * Builds the login screen: email and password fields bound to the session state's controllers, the
 * login button, two help links and the version line. These are centred in a column inside an
 * AppScaffold. The button and Return in the password field both start login under the loading
 * indicator and go to the home route when it completes. Texts are set again on every session
 * change, sizes follow the width on each resize, and on the first show the email field takes the
 * focus and the language modal is offered when no language is set.
 */
#include "view/page/login_page.h"

#include "l10n/s.h"
#include "navigation_service.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/app_logo.h"
#include "view/component/app_scaffold.h"
#include "view/component/form_group.h"
#include "view/component/game/launch_button.h"
#include "view/component/language_change_modal.h"
#include "view/component/link_text.h"
#include "view/component/tovalin_text_field.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QCoro::Task<void> loginAndEnter() {
    Providers& providers = Providers::instance();
    // loading wraps the login so the indicator covers the whole request; if the awaited login
    // throws, the navigation below is skipped.
    co_await providers.loadingStateNotifier().loading(providers.loginUserNotifier().login());
    navigationService().navigateTo(QStringLiteral("/"));
}
} // namespace

LoginPage::LoginPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LoginPage"));
    LoginUserNotifier& session = Providers::instance().loginUserNotifier();
    const LoginUserState& state = session.state();

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("loginContent"));
    logo_ = new AppLogo;
    // The field uses the controller held in the session state, so what is typed is kept there.
    emailField_ = new TovalinTextField(state.emailController);
    emailField_->setObjectName(QStringLiteral("loginEmailField"));
    passwordField_ = new TovalinTextField(state.passwordController, {}, true);
    passwordField_->setObjectName(QStringLiteral("loginPasswordField"));
    // Labels start empty; retranslate fills them.
    emailGroup_ = new FormGroup(QString(), emailField_);
    passwordGroup_ = new FormGroup(QString(), passwordField_);
    loginButton_ = new LaunchButton;
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    forgotPassword_ = new LinkText(QString(), WebLinks::passwordReset());
    forgotPassword_->setObjectName(QStringLiteral("forgotPasswordLink"));
    contact_ = new LinkText(QString(), WebLinks::contact());
    contact_->setObjectName(QStringLiteral("contactLink"));
    version_ = new QLabel(versionLine());
    version_->setObjectName(QStringLiteral("versionLine"));
    version_->setStyleSheet(QStringLiteral("color: white;"));

    auto* fields = new QHBoxLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(0);
    // The two groups get 10 shares each with a 1-share stretch between them; for example, 840 px
    // of free width gives 400, 40 and 400.
    fields->addWidget(emailGroup_, 10);
    fields->addStretch(1);
    fields->addWidget(passwordGroup_, 10);

    auto* column = new QVBoxLayout(content_);
    column->addStretch(1);
    column->addWidget(logo_, 0, Qt::AlignHCenter);
    column->addSpacing(32);
    column->addLayout(fields);
    column->addSpacing(32);
    column->addWidget(loginButton_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(forgotPassword_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(contact_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(version_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    AppScaffold::Fields frame;
    frame.showHeader = false;
    frame.showCriteriaSection = true;
    frame.title = [] { return S::current().label__login(); };
    frame.backgroundColor = QColor(0, 0, 0, 222);
    auto* scaffold = new AppScaffold(frame, content_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    connect(loginButton_, &QAbstractButton::clicked, this, &LoginPage::pressLogin);
    connect(passwordField_, &QLineEdit::returnPressed, this, &LoginPage::pressLogin);
    // Connected to every session change; S::current() is read anew each time, so the texts follow
    // whatever language is current.
    connect(&session, &StateNotifierBase::changed, this, &LoginPage::retranslate);
    retranslate();
}

QString LoginPage::versionLine() {
    // Only the part before the first "+" is shown: "1.4.0+57" gives "Version 1.4.0", and an unset
    // version gives an empty line.
    const QString version = QCoreApplication::applicationVersion().section(u'+', 0, 0);
    return version.isEmpty() ? QString() : u"Version " + version;
}

void LoginPage::retranslate() {
    const S& s = S::current();
    emailGroup_->label()->setText(s.label__id_email());
    passwordGroup_->label()->setText(s.label__password());
    emailField_->setPlaceholderText(s.label__input_id_email());
    emailField_->setAccessibleName(s.label__id_email());
    passwordField_->setPlaceholderText(s.label__input_password());
    passwordField_->setAccessibleName(s.label__password());
    loginButton_->setText(s.button__login());
    loginButton_->setAccessibleName(s.button__login());
    forgotPassword_->setText(s.label__person_forgot_password());
    forgotPassword_->setAccessibleName(s.label__person_forgot_password());
    contact_->setText(s.label__ask_us_if_not_registered_by_web());
    contact_->setAccessibleName(s.label__ask_us_if_not_registered_by_web());
    version_->setText(versionLine());
}

void LoginPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs once per page; later shows, such as after the modal closes, do nothing here.
    if (!languageChecked_) {
        languageChecked_ = true;
        // The keyboard starts where the first thing is typed, also under the language list that
        // may open over the screen (which hands the focus back when it closes).
        emailField_->setFocus(Qt::OtherFocusReason);
        // Deferred by a zero timer so the modal opens after the show has finished, not inside
        // showEvent.
        QTimer::singleShot(0, this, &LoginPage::offerLanguageOnce);
    }
}

void LoginPage::offerLanguageOnce() {
    // The modal is offered only while the session state has no language.
    if (!Providers::instance().loginUserNotifier().state().language)
        LanguageChangeModal::showIn(this);
}

void LoginPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void LoginPage::relayout() {
    const int width = this->width();
    // The margins are 5% of the width on each side. At 1000 px they are 50, the inner width is
    // 900, the logo is 270 wide and the button is 360 by 60.
    const int margin = width * 5 / 100;
    content_->layout()->setContentsMargins(margin, 0, margin, 0);
    const int inner = width - 2 * margin;
    logo_->setLogoWidth(inner * 30 / 100);
    // The button never goes below 120 px: at a width of 300 the inner width is 270, and 40% of
    // that would be 108.
    loginButton_->setFixedSize(qMax(120, inner * 40 / 100), 60);
}

void LoginPage::pressLogin() {
    // Detached: the click returns at once while login runs, and each press starts another login.
    Async::startDetached(loginAndEnter());
}
