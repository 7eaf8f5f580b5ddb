/*
 * Builds the policy check screen: a privacy policy link that reports the read to the session, and
 * Back and Agree buttons. Back logs out and goes to the login route; Agree approves the policy and
 * goes home, each through startThenGo. refresh sets the texts again on every session change and
 * enables Agree only when the session state says the policy was read.
 */
#include "view/page/policy_check_page.h"

#include "l10n/s.h"
#include "navigation_service.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/app_scaffold.h"
#include "view/component/game/launch_button.h"
#include "view/component/link_text.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// The indicator covers only the start of the operation; the move follows its answer.
QCoro::Task<void> startThenGo(QCoro::Task<void> (LoginUserNotifier::*operation)(), QString target) {
    Providers& providers = Providers::instance();
    LoadingStateNotifier& loading = providers.loadingStateNotifier();
    loading.startLoading();
    // Calling the member pointer on the session creates the task, for example
    // &LoginUserNotifier::logout for Back; endLoading follows right after, before any wait.
    QCoro::Task<void> running = (providers.loginUserNotifier().*operation)();
    loading.endLoading();
    // If the operation throws, the move below is skipped.
    co_await std::move(running);
    navigationService().navigateTo(target);
}
} // namespace

PolicyCheckPage::PolicyCheckPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PolicyCheckPage"));
    LoginUserNotifier& session = Providers::instance().loginUserNotifier();

    auto* content = new QWidget;
    policyLink_ = new LinkText(QString(), WebLinks::privacyPolicy(),
                               [] { Providers::instance().loginUserNotifier().readPolicy(); });
    policyLink_->setObjectName(QStringLiteral("privacyPolicyLink"));
    backButton_ = new LaunchButton;
    backButton_->setObjectName(QStringLiteral("policyBackButton"));
    agreeButton_ = new LaunchButton;
    agreeButton_->setObjectName(QStringLiteral("policyAgreeButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(backButton_);
    buttons->addSpacing(24);
    buttons->addWidget(agreeButton_);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->addStretch(1);
    column->addWidget(policyLink_, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addLayout(buttons);
    column->addStretch(1);

    AppScaffold::Fields frame;
    frame.showHeader = false;
    frame.showCriteriaSection = true;
    frame.backgroundColor = QColor(0, 0, 0, 222);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(frame, content));

    connect(backButton_, &QAbstractButton::clicked, this, [] {
        Async::startDetached(startThenGo(&LoginUserNotifier::logout, QStringLiteral("/login")));
    });
    connect(agreeButton_, &QAbstractButton::clicked, this, [] {
        Async::startDetached(startThenGo(&LoginUserNotifier::approvePolicy, QStringLiteral("/")));
    });
    connect(&session, &StateNotifierBase::changed, this, &PolicyCheckPage::refresh);
    refresh();
}

void PolicyCheckPage::refresh() {
    const S& s = S::current();
    policyLink_->setText(s.label__check_privacy_policy());
    policyLink_->setAccessibleName(s.label__check_privacy_policy());
    backButton_->setText(s.button__back());
    backButton_->setAccessibleName(s.button__back());
    agreeButton_->setText(s.button__approve());
    agreeButton_->setAccessibleName(s.button__approve());
    // Agree stays disabled until the session state reports the policy as read, and this is checked
    // again on every session change.
    agreeButton_->setEnabled(
        Providers::instance().loginUserNotifier().state().isReadPolicyAtLeastOnceForLoginUser());
}

void PolicyCheckPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both buttons share one width, 25% of the page but at least 100 px: at 600 px they are 150,
    // and at 300 px they are 100 instead of 75.
    const int buttonWidth = qMax(100, width() * 25 / 100);
    backButton_->setFixedSize(buttonWidth, 40);
    agreeButton_->setFixedSize(buttonWidth, 40);
}
