#pragma once

#include <QLibrary>
#include <QPointer>
#include <QWidget>

#include <vector>

// The main window: loads the application module, holds its root view and becomes visible once
// the module reports its first frame.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(QString dataDir, std::vector<QByteArray> arguments);
    ~MainWindow() override;

    // Loads data/app.so and takes its root view; false when either cannot be had.
    bool createContent();

private:
    static void onFirstFrame(void* self);

    QString dataDir_;
    QByteArray assetsPath_;
    std::vector<QByteArray> arguments_;
    std::vector<const char*> argv_;
    QPointer<QWidget> content_;
};
