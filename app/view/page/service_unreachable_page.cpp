#include "view/page/service_unreachable_page.h"

#include "l10n/s.h"
#include "navigation_service.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/service_status_frame.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QLabel>
#include <QPointer>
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

QCoro::Task<void> enterOffline() {
    Providers& providers = Providers::instance();
    co_await providers.loadingStateNotifier().loading(providers.loginUserNotifier().goOffline());
    navigationService().navigateTo(QStringLiteral("/"));
}
} // namespace

ServiceUnreachablePage::ServiceUnreachablePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ServiceUnreachablePage"));
    frame_ = new ServiceStatusFrame(
        {QStringLiteral("unreachableMessage"), QStringLiteral("unreachableRetryButton"),
         QStringLiteral("unreachableHint"), QStringLiteral("useInstalledGamesButton")});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    setFocusProxy(frame_);

    connect(frame_->action(), &QPushButton::clicked, this,
            [] { Async::startDetached(synchroniseAndEnter()); });
    connect(frame_->secondAction(), &QPushButton::clicked, this,
            [] { Async::startDetached(enterOffline()); });
    connect(&Providers::instance().loginUserNotifier(), &StateNotifierBase::changed, this,
            &ServiceUnreachablePage::retranslate);
    retranslate();
    Async::startDetached(offerInstalledGames());
}

QCoro::Task<void> ServiceUnreachablePage::offerInstalledGames() {
    const QPointer<ServiceUnreachablePage> self = this;
    const bool offered = co_await LoginUserNotifier::canGoOffline();
    if (self)
        frame_->secondAction()->setVisible(offered);
}

void ServiceUnreachablePage::retranslate() {
    const S& s = S::current();
    frame_->message()->setText(s.label__service_unreachable());
    frame_->hint()->setText(s.text__service_unreachable_hint());
    frame_->setActionText(s.button__retry());
    frame_->action()->setAccessibleDescription(s.label__service_unreachable());
    frame_->setSecondActionText(s.button__use_installed_games());
    frame_->secondAction()->setAccessibleDescription(s.text__offline_banner());
}
