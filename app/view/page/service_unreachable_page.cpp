#include "view/page/service_unreachable_page.h"

#include "l10n/s.h"
#include "navigation_service.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/app_scaffold.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Under the loading overlay, so a slow answer cannot be asked for twice. A failure goes on to the
// failure handler: still unreachable keeps this screen, a refused login leads to the login screen.
QCoro::Task<void> synchroniseAndEnter() {
    Providers& providers = Providers::instance();
    co_await providers.loadingStateNotifier().loading(providers.loginUserNotifier().sync());
    navigationService().navigateTo(QStringLiteral("/"));
}
} // namespace

ServiceUnreachablePage::ServiceUnreachablePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ServiceUnreachablePage"));
    auto* content = new QWidget;
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("unreachableMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #1f2a30; font-size: 24px;"));
    hint_ = new QLabel;
    hint_->setObjectName(QStringLiteral("unreachableHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setStyleSheet(QStringLiteral("color: #4a5555; font-size: 16px;"));
    retry_ = new QPushButton;
    retry_->setObjectName(QStringLiteral("unreachableRetryButton"));
    retry_->setFlat(true);
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #129c9a; font-size: 18px; border: none; padding: 8px 16px; }"
        "QPushButton:hover { color: #0b5e73; }"
        "QPushButton:focus { text-decoration: underline; }"));
    auto* column = new QVBoxLayout(content);
    column->addStretch(1);
    // The texts take the whole width, centred inside it, so wrapping only happens when a line
    // does not fit the window.
    column->addWidget(message_);
    column->addSpacing(8);
    column->addWidget(hint_);
    column->addSpacing(16);
    column->addWidget(retry_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    AppScaffold::Fields frame;
    frame.showHeader = false;
    frame.showCriteriaSection = true;
    frame.backgroundColor = Qt::white;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(frame, content));

    connect(retry_, &QPushButton::clicked, this, &ServiceUnreachablePage::retry);
    connect(&Providers::instance().loginUserNotifier(), &StateNotifierBase::changed, this,
            &ServiceUnreachablePage::retranslate);
    retranslate();
    setFocusProxy(retry_);
}

void ServiceUnreachablePage::retry() {
    Async::startDetached(synchroniseAndEnter());
}

void ServiceUnreachablePage::retranslate() {
    const S& s = S::current();
    message_->setText(s.label__service_unreachable());
    hint_->setText(s.text__service_unreachable_hint());
    retry_->setText(s.button__retry());
    retry_->setAccessibleName(s.button__retry());
    retry_->setAccessibleDescription(s.label__service_unreachable());
}
