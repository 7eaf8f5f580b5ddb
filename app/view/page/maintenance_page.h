#pragma once

#include <QWidget>

// Placeholder until the screen is built; the router already shows it at its location.
class MaintenancePage : public QWidget {
    Q_OBJECT
public:
    explicit MaintenancePage(QWidget* parent = nullptr);
};
