#include "view/page/login_page.h"

LoginPage::LoginPage(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("LoginPage")); }
