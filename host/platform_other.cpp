#include "host_identity.h"
#include "host_platform.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

// Outside Windows the host has no console, COM or title-bar work. It does close its window
// normally on SIGTERM, SIGINT and SIGHUP (session end, Ctrl+C), so the module is detached and
// cleans up as it does when the user closes the window.
namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}
} // namespace

void HostPlatform::prepareProcess() {}

void HostPlatform::finishProcess() {}

void HostPlatform::attachWindow(QWidget*) {
    if (signalPipe[0] != -1)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

HostIdentity HostPlatform::identity() {
    return {QStringLiteral(TOVALIN_HOST_COMPANY_NAME), QStringLiteral(TOVALIN_HOST_PRODUCT_NAME),
            QStringLiteral(TOVALIN_HOST_PRODUCT_VERSION)};
}
