#include "view/page/profile_page.h"

ProfilePage::ProfilePage(bool isFirstLogin, QWidget* parent)
    : QWidget(parent), isFirstLogin_(isFirstLogin) {
    setObjectName(QStringLiteral("ProfilePage"));
}
