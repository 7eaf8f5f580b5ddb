#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

// When a top-level widget's frame reaches the screen, for start-up measurements (the launcher's
// start-up probe and the benchmark's yardstick window share this rule). Qt paints and flushes a
// widget window while it handles the expose event that maps it; once mapped, every update
// request paints and flushes. Update requests before the window is mapped only fill a backing
// store nobody sees yet, and events after the expose may come much later (a reply, a timer), so
// neither counts on its own.
namespace FirstFrame {

// The top-level widget whose frame the handling of `event` puts on screen, else null. Install
// the filter that asks on the application: expose events go to the QWindow, not the widget.
inline QWidget* shownBy(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched->isWindowType()) {
        const auto* window = static_cast<QWindow*>(watched);
        if (!window->isExposed())
            return nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window)
                return widget->isVisible() ? widget : nullptr;
        }
        return nullptr;
    }
    if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isVisible() && widget->windowHandle() &&
            widget->windowHandle()->isExposed())
            return widget;
    }
    return nullptr;
}

// Lets the window handle `event` at once, from an event filter, so that the time taken right
// after is when the frame reached the window system; the filter then returns true. (A call queued
// behind the event could wait for whatever work the event loop takes up next.)
inline void handleNow(QObject* watched, QEvent* event) {
    static_cast<QObject*>(watched)->event(event);
}

} // namespace FirstFrame
