#include "startup_probe.h"

#include "router.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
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

QByteArray StartupProbe::line(qint64 nanoseconds) {
    return "tovalin-startup-probe " + QByteArray::number(nanoseconds) + '\n';
}

bool StartupProbe::eventFilter(QObject* watched, QEvent* event) {
    // A top-level widget draws and flushes its whole frame while handling the update request, so
    // a call queued behind it runs once the frame is on screen.
    if (!reported_ && event->type() == QEvent::UpdateRequest && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isVisible() &&
            Router::instance().location() == location_) {
            reported_ = true;
            QTimer::singleShot(0, this, &StartupProbe::report);
        }
    }
    return QObject::eventFilter(watched, event);
}

void StartupProbe::report() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const QByteArray text = line(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
    QCoreApplication::exit(0);
}
