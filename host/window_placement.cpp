#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

void WindowPlacement::placeFirst(QWidget* window, const HostRules::Rect& frame) {
    // Qt sizes a top-level widget by its client area; the frame comes on top of that. Where the
    // frame cannot be known before the window is mapped (X11 window managers) it counts as none.
    window->winId();
    QScreen* screen = QGuiApplication::screenAt(QPoint(frame.x, frame.y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QWindow* handle = window->windowHandle();
    if (handle && screen)
        handle->setScreen(screen);
    const QMargins margins = handle ? handle->frameMargins() : QMargins();
    const QRect area =
        screen ? screen->availableGeometry() : QRect(frame.x, frame.y, frame.width, frame.height);
    // The area in logical pixels is rounded; the window must fit in the screen's own pixels.
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const HostRules::Rect client = HostRules::firstClientGeometry(
        frame, {margins.left(), margins.top(), margins.right(), margins.bottom()},
        {area.x(), area.y(), HostRules::withinDevicePixels(area.width(), ratio),
         HostRules::withinDevicePixels(area.height(), ratio)});
    window->setGeometry(client.x, client.y, client.width, client.height);
}
