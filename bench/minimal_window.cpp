// The yardstick of the start-up benchmark: a plain Qt Widgets window of the launcher's size that
// reports its first frame on screen the way the launcher's start-up probe does, then quits.

#include "first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {
class FirstFrameProbe : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && FirstFrame::shownBy(watched, event)) {
            seen_ = true;
            FirstFrame::handleNow(watched, event);
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
            std::fprintf(stderr, "tovalin-startup-probe %lld\n", static_cast<long long>(now));
            std::fflush(stderr);
            QCoreApplication::exit(0);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setGeometry(10, 10, 1280, 720);
    FirstFrameProbe probe;
    app.installEventFilter(&probe);
    window.show();
    return app.exec();
}
