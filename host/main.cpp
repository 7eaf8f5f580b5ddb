#include "host_platform.h"
#include "host_rules.h"
#include "main_window.h"
#include "startup_trace.h"
#include "window_placement.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {
constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
} // namespace

int main(int argc, char** argv) {
    StartupTrace::mark("main");
    HostPlatform::prepareProcess();

    QApplication application(argc, argv);
    StartupTrace::mark("QApplication");
    // The module reads these: its version, and the names of its per-user folders.
    const HostIdentity identity = HostPlatform::identity();
    QCoreApplication::setOrganizationName(identity.companyName);
    QCoreApplication::setApplicationName(identity.productName);
    QCoreApplication::setApplicationVersion(identity.productVersion);
    QApplication::setApplicationDisplayName(QStringLiteral("Tovalin BASE"));

    // Resolved against the executable's folder, so the program starts from any working directory.
    const QString dataDir =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));

    int exitCode = 0;
    {
        MainWindow window(dataDir, HostRules::moduleArguments(QCoreApplication::arguments()));
        window.setWindowTitle(QStringLiteral("Tovalin BASE"));
        // Logical pixels, the frame included; Qt applies the monitor's DPI.
        WindowPlacement::placeFirst(&window, {kOriginX, kOriginY, kWidth, kHeight});
        if (!window.createContent()) {
            std::fputs("Failed to create view controller.\n", stderr);
            std::fflush(stderr);
            return 1;
        }
        exitCode = QApplication::exec();
    }
    HostPlatform::finishProcess();
    return exitCode;
}
