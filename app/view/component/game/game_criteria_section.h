#pragma once

#include "view/component/game/criteria_kind.h"
#include "view/state/game_list_state.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class CheckBoxTile;
class CriteriaButton;
class GameListNotifier;
class LoginUserNotifier;
class QLabel;

// The bar of filter controls under the home screen's header, as high as 4.8 % of its width, on a
// light grey ground: the favourites-only box, a divider, "Refine your search" with the sensor,
// body part and movement buttons, and Reset. It keeps nothing of its own: the buttons and the box
// show the catalogue's filter and call its operations. A kind's button clears that kind's filter
// at once and then opens the selection dialog with all criteria of the kind.
class GameCriteriaSection : public QWidget {
    Q_OBJECT
public:
    GameCriteriaSection(GameListNotifier* games, LoginUserNotifier* login,
                        QWidget* parent = nullptr);

    CriteriaButton* button(CriteriaKind kind) const { return buttons_.value(kind); }
    CriteriaButton* resetButton() const { return reset_; }
    CheckBoxTile* favoriteBox() const { return favorite_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(GameListState::Fields fields);
    void showFilter();
    void retranslate();
    void press(CriteriaKind kind);

    QPointer<GameListNotifier> games_;
    QPointer<LoginUserNotifier> login_;
    CheckBoxTile* favorite_ = nullptr;
    QLabel* filtering_ = nullptr;
    QMap<CriteriaKind, CriteriaButton*> buttons_;
    CriteriaButton* reset_ = nullptr;
};
