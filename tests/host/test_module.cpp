// Stand-ins for the application module. Two that load but cannot give a root view: either they
// lack the entry, or the entry answers null. And one whose root view, once the host shows its
// window, reports on standard output where that window lies and ends the host.
#if defined(TOVALIN_TEST_MODULE_NO_ENTRY)
extern "C" int tovalin_some_other_symbol() {
    return 0;
}
#elif defined(TOVALIN_TEST_MODULE_REPORTS_GEOMETRY)
#include "module_api.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
// Prints "frame x y w h", "client x y w h" and "available x y w h" (logical pixels) once shown.
class ReportingView : public QWidget {
protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        QTimer::singleShot(0, this, [this] {
            QWidget* top = window();
            const QScreen* screen = top->screen();
            const auto print = [](const char* what, const QRect& r) {
                std::printf("%s %d %d %d %d\n", what, r.x(), r.y(), r.width(), r.height());
            };
            print("frame", top->frameGeometry());
            print("client", top->geometry());
            print("available", screen ? screen->availableGeometry() : QRect());
            std::fflush(stdout);
            QApplication::quit();
        });
    }
};
} // namespace

extern "C" Q_DECL_EXPORT QWidget* tovalin_create_root_view(const TovalinHostInterface* host) {
    auto* view = new ReportingView;
    if (host && host->onFirstFrame) {
        const auto callback = host->onFirstFrame;
        void* userData = host->userData;
        QTimer::singleShot(0, view, [callback, userData] { callback(userData); });
    }
    return view;
}
#else
#include "module_api.h"

extern "C" Q_DECL_EXPORT QWidget* tovalin_create_root_view(const TovalinHostInterface*) {
    return nullptr;
}
#endif
