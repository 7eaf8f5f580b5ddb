/*
 * Puts a ProfileForm in an AppScaffold with the header but without the account area or criteria
 * section, on white. The form's completion callback goes to the home route, and isFirstLogin is
 * only stored.
 */
#include "view/page/profile_page.h"

#include "navigation_service.h"
#include "view/component/app_scaffold.h"
#include "view/component/profile/profile_form.h"

#include <QVBoxLayout>

ProfilePage::ProfilePage(bool isFirstLogin, QWidget* parent)
    : QWidget(parent), isFirstLogin_(isFirstLogin) {
    setObjectName(QStringLiteral("ProfilePage"));
    form_ = new ProfileForm([](QWidget*) { navigationService().navigateTo(QStringLiteral("/")); });

    AppScaffold::Fields frame;
    frame.showHeader = true;
    frame.showCriteriaSection = false;
    frame.hideAccountArea = true;
    frame.backgroundColor = Qt::white;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(frame, form_));
}
