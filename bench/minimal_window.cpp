// The yardstick of the start-up benchmark: a plain Qt Widgets window of the launcher's size that
// reports its first frame on screen the way the launcher's start-up probe does, then quits.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {
class FirstFrame : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::UpdateRequest) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
                std::fprintf(stderr, "tovalin-startup-probe %lld\n", static_cast<long long>(now));
                std::fflush(stderr);
                QCoreApplication::exit(0);
            });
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
    FirstFrame probe;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
