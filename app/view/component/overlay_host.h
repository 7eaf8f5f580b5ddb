#pragma once

class QWidget;

// Where in-window overlays (alerts, menus) of a screen are placed: over the whole App, so they
// outlive a change of screen, or over the top-level window when the widget is not inside an App.
namespace OverlayHost {
// The nearest App among `context` and its ancestors within its window, else the window itself;
// null for a null context.
QWidget* of(QWidget* context);
} // namespace OverlayHost
