#pragma once

// Whether the account menu is shown.
struct MenuBarState {
    bool showMenuBar = false;

    bool operator==(const MenuBarState&) const = default;
};
