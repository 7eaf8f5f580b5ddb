/*
 * A state holder for whether the menu bar shows, with toggle and hide.
 */
#pragma once

#include "view/notifier/state_notifier.h"
#include "view/state/menu_bar_state.h"

class MenuBarStateNotifier : public StateNotifier<MenuBarState> {
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;

    void toggleMenuBar();
    void hideMenuBar();
};
