// The yardstick of the start-up and home screen benchmarks: a plain Qt Widgets window of the
// launcher's size.
//
//   tovalin_minimal_window [--text]             reports its first frame on screen the way the
//                                               launcher's start-up probe does, then quits;
//                                               --text: with one line of Latin and Japanese text
//                                               in the default font, the least any window that
//                                               shows text costs (fonts found and loaded)
//   tovalin_minimal_window --idle SECONDS [--size WxH]
//                                               after its first frame and a second to settle,
//                                               idles SECONDS, then prints on standard output
//                                               "tovalin-idle <cpu s> <wall s> <VmRSS kB>"

#include "first_frame.h"
#include "startup_trace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include <sys/resource.h>

namespace {
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + double(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long long residentKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

class FirstFrameProbe : public QObject {
public:
    explicit FirstFrameProbe(int idleSeconds) : idleSeconds_(idleSeconds) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && FirstFrame::shownBy(watched, event)) {
            seen_ = true;
            FirstFrame::handleNow(watched, event);
            if (idleSeconds_ > 0) {
                QTimer::singleShot(1000, [this] { idle(); });
                return true;
            }
            std::fputs(FirstFrame::probeLine().constData(), stderr);
            std::fflush(stderr);
            QCoreApplication::exit(0);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void idle() {
        const double cpuBefore = cpuSeconds();
        wall_.start();
        QTimer::singleShot(idleSeconds_ * 1000, [this, cpuBefore] {
            std::printf("tovalin-idle %.6f %.6f %lld\n", cpuSeconds() - cpuBefore,
                        double(wall_.nsecsElapsed()) / 1e9, residentKB());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }

    int idleSeconds_ = 0;
    bool seen_ = false;
    QElapsedTimer wall_;
};
} // namespace

int main(int argc, char** argv) {
    StartupTrace::mark("main");
    QApplication app(argc, argv);
    StartupTrace::mark("QApplication");
    int idleSeconds = 0;
    QSize size(1280, 720);
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == u"--idle") {
            idleSeconds = std::max(1, arguments[i + 1].toInt());
        } else if (arguments[i] == u"--size") {
            const QStringList parts = arguments[i + 1].split(u'x');
            if (parts.size() == 2)
                size = QSize(parts[0].toInt(), parts[1].toInt());
        }
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setGeometry(QRect(QPoint(10, 10), size));
    if (arguments.contains(QStringLiteral("--text")))
        (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Tovalin BASE ログイン")));
    FirstFrameProbe probe(idleSeconds);
    app.installEventFilter(&probe);
    window.show();
    return app.exec();
}
