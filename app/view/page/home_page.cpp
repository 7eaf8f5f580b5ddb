/*
 * Builds the home screen inside an AppScaffold, with a content row split 3:1 that is first filled
 * by a stretch and a grey placeholder panel. When the login notifier reports a user,
 * showCatalogueOnceLoggedIn replaces both, once, with the game list and the launch queue panel. It
 * also adds the update bar and the criteria section, and gameList_ marks that this has happened.
 * From then on, list taps become launch reservations, detail requests open a modal, and window
 * activations refresh the catalogue.
 */
#include "view/page/home_page.h"

#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/app_scaffold.h"
#include "view/component/game/game_criteria_section.h"
#include "view/component/game/game_detail_modal.h"
#include "view/component/game/game_list.h"
#include "view/component/game/game_update_bar.h"
#include "view/component/game/launch_queue_panel.h"
#include "view/component/offline_banner.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/launch_reserved_game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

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
    // Stretch 3 and placeholder 1 hold the same 3:1 split that the game list and the queue panel
    // take later.
    body->addStretch(3);
    body->addWidget(queue, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scaffold_ = new AppScaffold(frame, content);
    layout->addWidget(scaffold_);

    // The catalogue is built once an account is loaded: before that its requests could only be
    // refused.
    LoginUserNotifier& session = Providers::instance().loginUserNotifier();
    scaffold_->setBanner(new OfflineBanner(&session));
    // Every session change checks again; the direct call covers a user already loaded when the
    // page is built.
    connect(&session, &StateNotifierBase::changed, this, &HomePage::showCatalogueOnceLoggedIn);
    showCatalogueOnceLoggedIn();
}

bool HomePage::event(QEvent* event) {
    // The window's activation reaches every visible widget in it.
    if (event->type() == QEvent::WindowActivate && gameList_) {
        GameListNotifier& games = Providers::instance().gameListNotifier();
        // Started detached through the notifier, so the refresh outlives this event while the
        // event goes on to QWidget.
        games.startOwned(games.refreshOnActivation());
    }
    return QWidget::event(event);
}

void HomePage::showCatalogueOnceLoggedIn() {
    Providers& providers = Providers::instance();
    LoginUserNotifier& session = providers.loginUserNotifier();
    // Runs its body at most once: after the first build gameList_ is set, so later session changes
    // return here.
    if (gameList_ || !session.state().user)
        return;
    GameListNotifier& games = providers.gameListNotifier();
    gameList_ = new GameList(&games, &session);
    auto* body =
        static_cast<QHBoxLayout*>(findChild<QWidget*>(QStringLiteral("homeContent"))->layout());
    // In place of the stretch and the placeholder that held the two shares.
    while (QLayoutItem* item = body->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    body->addWidget(gameList_, 3);
    body->addWidget(new LaunchQueuePanel(&games, &session), 1);
    scaffold_->setGameUpdateBar(new GameUpdateBar(&games));
    scaffold_->setCriteriaSection(new GameCriteriaSection(&games, &session));

    // A tap queues the game for the current player.
    connect(gameList_, &GameList::tapped, this, [](qint64 gameId) {
        Providers& providers = Providers::instance();
        // The game is looked up by id in the catalogue as it is now; an id no longer in it is
        // ignored.
        const QList<Game>& catalogue = providers.gameListNotifier().state().games;
        const auto found = std::find_if(catalogue.cbegin(), catalogue.cend(),
                                        [gameId](const Game& game) { return game.id == gameId; });
        if (found == catalogue.cend())
            return;
        // The queue holder is read anew on each tap, so whichever holder is current at that moment
        // gets the reservation.
        const auto queue = providers.launchReservedGameListNotifier();
        queue->startOwned(queue->reserveLaunchGame(*found));
    });
    // The tile's information button: the game as the catalogue holds it now.
    connect(gameList_, &GameList::detailsRequested, this, [this](qint64 gameId) {
        // A failure while finding the game or opening the modal goes to Async::reportFailure
        // instead of leaving the slot.
        try {
            const QList<Game>& catalogue = Providers::instance().gameListNotifier().state().games;
            const auto found =
                std::find_if(catalogue.cbegin(), catalogue.cend(),
                             [gameId](const Game& game) { return game.id == gameId; });
            if (found != catalogue.cend())
                GameDetailModal::open(*found, this);
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    });
}
