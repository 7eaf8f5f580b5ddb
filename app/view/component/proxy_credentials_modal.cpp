/*
 * Builds the form that asks for a proxy's user name and password, and turns its answer into a
 * coroutine result. The constructor lays out the message, the host, the two fields, a remember box
 * and Cancel/OK. OK, Return in a field, or Enter anywhere goes through accept, which emits
 * accepted only when there is a user name; Cancel emits declined. ask puts a new form in an alert
 * over the current page, closes that alert on either signal, and resumes when the alert reports
 * closed, returning what the accepted handler stored, or nothing.
 */
#include "view/component/proxy_credentials_modal.h"

#include "l10n/s.h"
#include "router.h"
#include "support/signal_wait.h"
#include "utils.h"
#include "view/component/my_alert_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

ProxyCredentialsModal::ProxyCredentialsModal(QString proxyHost, QString previousUser,
                                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("proxyCredentialsModal"));
    const S& s = S::current();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 16, 32, 16);
    layout->setSpacing(8);

    auto* message = new QLabel(s.label__proxy_credentials_required(), this);
    message->setObjectName(QStringLiteral("proxyCredentialsMessage"));
    message->setWordWrap(true);
    QFont messageFont = message->font();
    messageFont.setPixelSize(16);
    message->setFont(messageFont);
    layout->addWidget(message);
    // Made selectable so the host name can be copied.
    auto* host = new QLabel(s.text__proxy_server(proxyHost), this);
    host->setObjectName(QStringLiteral("proxyCredentialsHost"));
    host->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(host);

    // Adds a caption and its line edit to the column; the caption becomes the edit's buddy and its
    // text becomes the edit's accessible name.
    const auto field = [this, layout](const QString& label, const QString& name) {
        auto* title = new QLabel(label, this);
        layout->addWidget(title);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        edit->setMinimumHeight(36);
        title->setBuddy(edit);
        layout->addWidget(edit);
        return edit;
    };
    user_ = field(s.label__user_name(), QStringLiteral("proxyUserField"));
    user_->setText(previousUser);
    password_ = field(s.label__password(), QStringLiteral("proxyPasswordField"));
    password_->setEchoMode(QLineEdit::Password);

    remember_ = new QCheckBox(s.label__proxy_remember(), this);
    remember_->setObjectName(QStringLiteral("proxyRememberBox"));
    remember_->setAccessibleName(s.label__proxy_remember());
    layout->addWidget(remember_);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = cancel_ = new QPushButton(s.button__cancel(), this);
    cancel->setObjectName(QStringLiteral("proxyCancelButton"));
    cancel->setAccessibleName(s.button__cancel());
    ok_ = new QPushButton(s.button__ok(), this);
    ok_->setObjectName(QStringLiteral("proxyOkButton"));
    ok_->setAccessibleName(s.button__ok());
    ok_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &ProxyCredentialsModal::accept);
    connect(user_, &QLineEdit::returnPressed, this, &ProxyCredentialsModal::accept);
    connect(password_, &QLineEdit::returnPressed, this, &ProxyCredentialsModal::accept);
    connect(cancel, &QPushButton::clicked, this, &ProxyCredentialsModal::declined);
    // With a previous user name already filled in, the cursor starts in the password field
    // instead.
    setFocusProxy(previousUser.isEmpty() ? user_ : password_);
    setTabOrder(user_, password_);
    setTabOrder(password_, remember_);
    setTabOrder(remember_, cancel);
    setTabOrder(cancel, ok_);
}

void ProxyCredentialsModal::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted so the key does not travel on to the parent widget.
    event->accept();
    if (cancel_->hasFocus())
        emit declined();
    else
        accept();
}

void ProxyCredentialsModal::accept() {
    // With an empty user name nothing is answered: focus goes back to that field and the form
    // stays open. An empty password is allowed.
    if (user_->text().isEmpty()) {
        user_->setFocus();
        return;
    }
    emit accepted(user_->text(), password_->text(), remember_->isChecked());
}

QCoro::Task<std::optional<ProxyCredentials>> ProxyCredentialsModal::ask(QString proxyHost,
                                                                        QString previousUser) {
    auto* modal = new ProxyCredentialsModal(proxyHost, previousUser);
    // Shared by the accepted handler and this coroutine. It stays empty unless accepted fires, so
    // any close of the alert that did not come through accepted ends in nullopt.
    auto answer = std::make_shared<std::optional<ProxyCredentials>>();
    QPointer<MyAlertDialog> dialog = utils::showWidgetAlert(modal, Router::instance().currentPage(),
                                                            std::nullopt, std::nullopt, 480, 400);
    // No alert was shown, so there is nothing to wait for and the answer is none at once.
    if (!dialog)
        co_return std::nullopt;
    // Connected with the dialog as context, so the handler goes away with the dialog; the QPointer
    // check also covers a dialog that is already gone.
    QObject::connect(modal, &ProxyCredentialsModal::accepted, dialog,
                     [answer, dialog](const QString& user, const QString& password, bool remember) {
                         *answer = ProxyCredentials{user, password, remember};
                         if (dialog)
                             dialog->close();
                     });
    QObject::connect(modal, &ProxyCredentialsModal::declined, dialog, [dialog] {
        if (dialog)
            dialog->close();
    });
    modal->setFocus();
    // Resumes once the alert reports closed; by then the accepted handler, if it ran, has filled
    // the answer.
    co_await Async::waitForSignal(dialog.data(), &MyAlertDialog::closed,
                                  std::chrono::milliseconds(-1));
    co_return *answer;
}
