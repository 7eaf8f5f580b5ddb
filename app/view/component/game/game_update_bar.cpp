/*
 * Shows how many games need an update and offers to update them all, hiding itself when none do.
 * The constructor styles the bar, wires the button to start updating every binary that needs it,
 * and calls refresh whenever the notifier reports a change to games or saved binaries. refresh
 * reads the count from the notifier's state and redraws only when the count or the localized
 * button text has changed.
 */
#include "view/component/game/game_update_bar.h"

#include "l10n/s.h"
#include "view/component/offline_unavailable.h"
#include "view/notifier/game_list_notifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

GameUpdateBar::GameUpdateBar(GameListNotifier* games, QWidget* parent)
    : QWidget(parent), games_(games), message_(new QLabel), updateAll_(new QPushButton) {
    setObjectName(QStringLiteral("gameUpdateBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#gameUpdateBar { background: #EF405A; } QLabel { color: white; font-weight: bold; }"
        "QPushButton { color: #EF405A; background: white; border-radius: 4px; padding: 4px 14px;"
        " font-weight: bold; }"));
    message_->setObjectName(QStringLiteral("gameUpdateMessage"));
    updateAll_->setObjectName(QStringLiteral("updateAllButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->addWidget(message_, 1);
    layout->addWidget(updateAll_);
    // games_ is a QPointer, so it becomes null if the notifier is destroyed; the click then does
    // nothing.
    connect(updateAll_, &QPushButton::clicked, this, [this] {
        if (games_)
            games_->startOwned(games_->updateAllBinaries());
    });
    if (games_) {
        connect(games_, &GameListNotifier::fieldsChanged, this, [this](GameListState::Fields f) {
            if (f & (GameListState::Games | GameListState::SavedGameBinaries))
                refresh();
        });
    }
    refresh();
}

void GameUpdateBar::refresh() {
    const int count = games_ ? games_->state().sizeToNeedToUpdate() : 0;
    const QString text = S::current().button__update_all();
    // This runs before the early return, so the button follows the offline state even when the
    // count and text are unchanged.
    OfflineUnavailable::apply(updateAll_, games_ && games_->isOffline());
    // count_ starts at -1, so the first call with any non-negative count sets the texts and the
    // visibility.
    if (count == count_ && updateAll_->text() == text)
        return;
    count_ = count;
    message_->setText(S::current().text__there_are_games_needed_to_update(count));
    updateAll_->setText(text);
    updateAll_->setAccessibleName(text);
    setVisible(count > 0);
}
