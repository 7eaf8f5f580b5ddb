#include "view/page/maintenance_page.h"

MaintenancePage::MaintenancePage(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("MaintenancePage")); }
