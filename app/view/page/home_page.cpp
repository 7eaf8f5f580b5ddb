#include "view/page/home_page.h"

HomePage::HomePage(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("HomePage")); }
