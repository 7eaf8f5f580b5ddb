#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <stdexcept>

#include "app.h"

// The configuration does not allow a start; the text names the file or key.
class StartupError : public std::runtime_error {
public:
    explicit StartupError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// What the module hands to the host: an empty view at first, which holds the App once the
// start-up has read the configuration and the stored language.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget* parent = nullptr);
    void setApp(App* app);
    App* app() const { return app_; }

signals:
    // The window shows the view: the host shows it once the first frame is reported.
    void shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<App> app_;
};

struct StartOptions {
    QString assetsDir;
    std::function<void()> onFirstFrame;
};

// The module entry: binds the platform services and starts `run` in the guarded context. Returns
// at once; the start continues asynchronously.
RootView* appMain(StartOptions options);

// Loads ".env", restores the stored language, creates App and shows "/". A failure before the
// first screen ends the process with exit code 1 after a message on standard error and in a
// window (see showStartFailure).
QCoro::Task<void> run(QPointer<RootView> root, std::function<void()> onFirstFrame);

// Shows why the start failed in a window and ends the process with exit code 1 once it is closed;
// with TOVALIN_START_FAILURE_WINDOW=0 in the environment (automated runs) it ends at once.
void showStartFailure(const QString& reason);

// Reads and checks ".env" from the asset folder; throws StartupError naming the file or key.
void loadConfiguration();
