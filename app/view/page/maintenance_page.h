#pragma once

#include <QWidget>

class ServiceStatusFrame;

// "/maintenance": shown while the platform service is in maintenance; Reload tries the home
// screen again.
class MaintenancePage : public QWidget {
    Q_OBJECT
public:
    explicit MaintenancePage(QWidget* parent = nullptr);

private:
    void retranslate();

    ServiceStatusFrame* frame_ = nullptr;
};
