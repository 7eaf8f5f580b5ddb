#include "view/page/policy_check_page.h"

PolicyCheckPage::PolicyCheckPage(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("PolicyCheckPage")); }
