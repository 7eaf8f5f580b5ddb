#include "view/page/home_page.h"

#include "l10n/s.h"
#include "providers.h"
#include "view/component/app_scaffold.h"
#include "view/component/game/game_list.h"
#include "view/component/game/game_update_bar.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QHBoxLayout>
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
    auto* body = new QHBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The launch queue's panel.
    auto* queue = new QWidget;
    queue->setObjectName(QStringLiteral("launchQueuePanel"));
    queue->setAttribute(Qt::WA_StyledBackground);
    queue->setStyleSheet(QStringLiteral("#launchQueuePanel { background: #EEEEEE; }"));
    body->addStretch(3);
    body->addWidget(queue, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scaffold_ = new AppScaffold(frame, content);
    layout->addWidget(scaffold_);

    // The catalogue is built once an account is loaded: before that its requests could only be
    // refused.
    LoginUserNotifier& session = Providers::instance().loginUserNotifier();
    connect(&session, &StateNotifierBase::changed, this, &HomePage::showCatalogueOnceLoggedIn);
    showCatalogueOnceLoggedIn();
}

void HomePage::showCatalogueOnceLoggedIn() {
    Providers& providers = Providers::instance();
    LoginUserNotifier& session = providers.loginUserNotifier();
    if (gameList_ || !session.state().user)
        return;
    GameListNotifier& games = providers.gameListNotifier();
    gameList_ = new GameList(&games, &session);
    auto* body =
        static_cast<QHBoxLayout*>(findChild<QWidget*>(QStringLiteral("homeContent"))->layout());
    // In place of the stretch that held the grid's share.
    delete body->takeAt(0);
    body->insertWidget(0, gameList_, 3);
    scaffold_->setGameUpdateBar(new GameUpdateBar(&games));
}
