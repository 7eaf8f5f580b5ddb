#include "view/page/maintenance_page.h"

#include "l10n/s.h"
#include "providers.h"
#include "router.h"
#include "support/async.h"
#include "view/component/app_scaffold.h"
#include "view/notifier/login_user_notifier.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MaintenancePage::MaintenancePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MaintenancePage"));
    auto* content = new QWidget;
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("maintenanceMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setStyleSheet(QStringLiteral("color: #1f2a30; font-size: 24px;"));
    reload_ = new QPushButton;
    reload_->setObjectName(QStringLiteral("maintenanceReloadButton"));
    reload_->setFlat(true);
    reload_->setCursor(Qt::PointingHandCursor);
    reload_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #129c9a; font-size: 18px; border: none; padding: 8px 16px; }"
        "QPushButton:hover { color: #0b5e73; }"));
    auto* column = new QVBoxLayout(content);
    column->addStretch(1);
    column->addWidget(message_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(reload_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    AppScaffold::Fields frame;
    frame.showHeader = false;
    frame.showCriteriaSection = true;
    frame.backgroundColor = Qt::white;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(frame, content));

    // Replaces this screen, then reloads the session; a service still in maintenance answers 503
    // again, which brings this screen back.
    connect(reload_, &QPushButton::clicked, this, [] {
        Router::instance().go(QStringLiteral("/"));
        Async::startDetached(Providers::instance().loginUserNotifier().sync());
    });
    connect(&Providers::instance().loginUserNotifier(), &StateNotifierBase::changed, this,
            &MaintenancePage::retranslate);
    retranslate();
}

void MaintenancePage::retranslate() {
    message_->setText(S::current().label__maintenance_in_progress());
    reload_->setText(S::current().button__reload());
    reload_->setAccessibleName(S::current().button__reload());
}
