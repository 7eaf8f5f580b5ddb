/*
 * Watches every event of the application for the first frame shown while the router is at the
 * requested location, then prints the probe line and exits. The filter is a child of the
 * application object and is installed only when the variable is non-empty.
 */
#include "startup_probe.h"

#include "first_frame.h"
#include "router.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

StartupProbe::StartupProbe(QString location) : location_(std::move(location)) {}

void StartupProbe::installFromEnvironment() {
    const QByteArray location = qgetenv(kVariable);
    if (location.isEmpty())
        return;
    auto* probe = new StartupProbe(QString::fromUtf8(location));
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

bool StartupProbe::eventFilter(QObject* watched, QEvent* event) {
    // The window paints and flushes the frame while it handles the event; the time is taken right
    // after.
    if (!reported_ && FirstFrame::shownBy(watched, event) &&
        Router::instance().location() == location_) {
        // Set first, so any later event passes straight through the filter.
        reported_ = true;
        FirstFrame::handleNow(watched, event);
        report();
        // Returns true so the event, already handled by handleNow, is not delivered again.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void StartupProbe::report() {
    std::fputs(FirstFrame::probeLine().constData(), stderr);
    std::fflush(stderr);
    QCoreApplication::exit(0);
}
