#pragma once

#include "host_rules.h"

class QWidget;

namespace WindowPlacement {
// Places the main window before it is first shown: `frame` (logical pixels, title bar and borders
// included) on the screen under its origin, within that screen's available area. Creates the
// native window, whose frame's thickness is known from then on where the system draws one.
void placeFirst(QWidget* window, const HostRules::Rect& frame);
} // namespace WindowPlacement
