#include "view/page/service_unreachable_page.h"

#include "data/proxy_authentication.h"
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
    // A person asks again: a proxy that wants credentials may ask them again too.
    ProxyAuthentication::resumeAsking();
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

ServiceUnreachablePage::ServiceUnreachablePage(QString proxyHost, bool credentialsRefused,
                                               QWidget* parent)
    : QWidget(parent), proxyHost_(std::move(proxyHost)), credentialsRefused_(credentialsRefused) {
    setObjectName(QStringLiteral("ServiceUnreachablePage"));
    frame_ = new ServiceStatusFrame(
        {QStringLiteral("unreachableMessage"), QStringLiteral("unreachableRetryButton"),
         QStringLiteral("unreachableHint"), QStringLiteral("useInstalledGamesButton")});
    // A proxy's message is long: it wraps within the window instead of widening the screen.
    frame_->message()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
    const QString message = proxyHost_.isEmpty()  ? s.label__service_unreachable()
                            : credentialsRefused_ ? s.error__proxy_credentials_refused(proxyHost_)
                                                  : s.error__proxy_failed(proxyHost_);
    frame_->message()->setText(message);
    frame_->hint()->setText(proxyHost_.isEmpty() ? s.text__service_unreachable_hint() : QString());
    frame_->setActionText(s.button__retry());
    frame_->action()->setAccessibleDescription(message);
    frame_->setSecondActionText(s.button__use_installed_games());
    frame_->secondAction()->setAccessibleDescription(s.text__offline_banner());
}
