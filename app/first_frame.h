#pragma once

#include "startup_trace.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#ifdef Q_OS_UNIX
#include <time.h>
#endif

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

// What a measurement prints on standard error once the frame is on screen:
// "tovalin-startup-probe <steady clock, ns> <CPU time of the process so far, all threads, ns>".
// The CPU time is left out where the process clock is not at hand (outside Unix).
inline QByteArray probeLine() {
    QByteArray line = "tovalin-startup-probe " + QByteArray::number(StartupTrace::steadyNow());
#ifdef Q_OS_UNIX
    timespec cpu{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) == 0)
        line += ' ' + QByteArray::number(qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec);
#endif
    return line + '\n';
}

} // namespace FirstFrame
