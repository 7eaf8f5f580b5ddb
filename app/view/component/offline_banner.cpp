/*
 * Shows the offline banner and keeps it in step with the login notifier. Each change of that
 * notifier re-reads the texts in the current language and shows the banner only while the session
 * state says offline. Retry hands the notifier's retryOnline task to the loading notifier and
 * starts it detached, so the click returns at once.
 */
#include "view/component/offline_banner.h"

#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

OfflineBanner::OfflineBanner(LoginUserNotifier* login, QWidget* parent)
    : QWidget(parent), login_(login), message_(new QLabel), retry_(new QPushButton) {
    setObjectName(QStringLiteral("offlineBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#offlineBanner { background: #FFF4CC; border-bottom: 1px solid #E0C65C; }"
                       "QLabel { color: #4A3B00; font-size: 15px; }"
                       "QPushButton { color: #0B5E73; background: white; border: 1px solid #0B5E73;"
                       " border-radius: 4px; padding: 4px 14px; font-weight: bold; }"
                       "QPushButton:focus { border-width: 2px; }"));
    message_->setObjectName(QStringLiteral("offlineMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    retry_->setObjectName(QStringLiteral("offlineRetryButton"));
    retry_->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->addWidget(message_, 1);
    layout->addWidget(retry_);
    // login_ is a QPointer, so once the login notifier is destroyed a click does nothing instead
    // of calling through a destroyed object.
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (!login_)
            return;
        Async::startDetached(
            Providers::instance().loadingStateNotifier().loading(login_->retryOnline()));
    });
    // Without a login notifier nothing calls refresh again, so the banner stays hidden after the
    // first refresh below.
    if (login_)
        connect(login_, &StateNotifierBase::changed, this, &OfflineBanner::refresh);
    // Runs once now so the texts exist and the visibility matches the state before the first
    // change arrives.
    refresh();
}

void OfflineBanner::refresh() {
    const S& s = S::current();
    message_->setText(s.text__offline_banner());
    message_->setAccessibleName(s.text__offline_banner());
    retry_->setText(s.button__retry());
    retry_->setAccessibleName(s.button__retry());
    // The button's description repeats the banner message, so a screen reader on Retry also says
    // why it is there.
    retry_->setAccessibleDescription(s.text__offline_banner());
    setVisible(login_ && login_->state().offline);
}
