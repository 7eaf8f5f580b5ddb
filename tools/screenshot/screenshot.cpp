// Saves a PNG of the whole X display, for looking at the launcher under Xvfb:
//   tovalin_screenshot OUT.png [DELAY_MS]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fputs("usage: tovalin_screenshot OUT.png [DELAY_MS]\n", stderr);
        return 2;
    }
    if (argc > 2)
        QThread::msleep(static_cast<unsigned long>(QByteArray(argv[2]).toULong()));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
