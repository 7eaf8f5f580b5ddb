#include "main_window.h"

#include "host_platform.h"
#include "module_api.h"
#include "startup_trace.h"

#include <QDir>
#include <QMetaObject>
#include <QVBoxLayout>

MainWindow::MainWindow(QString dataDir, std::vector<QByteArray> arguments)
    : dataDir_(std::move(dataDir)), arguments_(std::move(arguments)) {
    assetsPath_ = QDir(dataDir_).filePath(QStringLiteral("assets")).toUtf8();
    for (const QByteArray& argument : arguments_)
        argv_.push_back(argument.constData());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

MainWindow::~MainWindow() {
    // The module treats the destruction of its root view as being detached.
    delete content_.data();
}

bool MainWindow::createContent() {
    // The library stays loaded for the life of the process: QLibrary does not unload on
    // destruction, and the module's objects must outlive the window.
    StartupTrace::mark("window");
    QLibrary module(QDir(dataDir_).filePath(QStringLiteral("app.so")));
    if (!module.load())
        return false;
    StartupTrace::mark("module loaded");
    const auto create =
        reinterpret_cast<TovalinCreateRootViewFn>(module.resolve(TOVALIN_MODULE_ENTRY));
    if (!create)
        return false;

    const TovalinHostInterface host{assetsPath_.constData(), static_cast<int>(argv_.size()),
                                    argv_.empty() ? nullptr : argv_.data(),
                                    &MainWindow::onFirstFrame, this};
    QWidget* root = create(&host);
    if (!root)
        return false;
    StartupTrace::mark("module entry returned");
    content_ = root;
    layout()->addWidget(root);
    root->setFocus();
    HostPlatform::attachWindow(this);
    return true;
}

void MainWindow::onFirstFrame(void* self) {
    auto* window = static_cast<MainWindow*>(self);
    // Queued: the module calls from inside its own start-up.
    QMetaObject::invokeMethod(
        window,
        [window] {
            StartupTrace::mark("show");
            window->showNormal();
            StartupTrace::mark("shown");
        },
        Qt::QueuedConnection);
}
