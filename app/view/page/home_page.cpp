#include "view/page/home_page.h"

#include "l10n/s.h"
#include "view/component/app_scaffold.h"

#include <QVBoxLayout>

HomePage::HomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HomePage"));
    AppScaffold::Fields frame;
    frame.showHeader = true;
    frame.showCriteriaSection = true;
    frame.hideAccountArea = false;
    frame.title = [] { return S::current().label__select_tovalin(); };
    frame.subTitle = [] { return S::current().text__select_tovalin(); };
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("homeContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(frame, content));
}
