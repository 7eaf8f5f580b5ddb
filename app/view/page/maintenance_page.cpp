/*
 * Shows the maintenance message and a reload button in a ServiceStatusFrame, with the texts set
 * again on each session change.
 */
#include "view/page/maintenance_page.h"

#include "l10n/s.h"
#include "providers.h"
#include "router.h"
#include "support/async.h"
#include "view/component/service_status_frame.h"
#include "view/notifier/login_user_notifier.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MaintenancePage::MaintenancePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MaintenancePage"));
    frame_ = new ServiceStatusFrame(
        {QStringLiteral("maintenanceMessage"), QStringLiteral("maintenanceReloadButton"), {}, {}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    // Replaces this screen, then reloads the session; a service still in maintenance answers 503
    // again, which brings this screen back.
    connect(frame_->action(), &QPushButton::clicked, this, [] {
        Router::instance().go(QStringLiteral("/"));
        LoginUserNotifier& session = Providers::instance().loginUserNotifier();
        session.startOwned(session.sync());
    });
    connect(&Providers::instance().loginUserNotifier(), &StateNotifierBase::changed, this,
            &MaintenancePage::retranslate);
    retranslate();
}

void MaintenancePage::retranslate() {
    frame_->message()->setText(S::current().label__maintenance_in_progress());
    frame_->setActionText(S::current().button__reload());
}
