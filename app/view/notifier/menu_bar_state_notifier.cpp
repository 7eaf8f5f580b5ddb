/*
 * Flips or clears the menu bar's visibility flag through update.
 */
#include "view/notifier/menu_bar_state_notifier.h"

void MenuBarStateNotifier::toggleMenuBar() {
    update([](MenuBarState& state) { state.showMenuBar = !state.showMenuBar; });
}

void MenuBarStateNotifier::hideMenuBar() {
    update([](MenuBarState& state) { state.showMenuBar = false; });
}
