#pragma once

#include <QWidget>

// Placeholder until the screen is built; the router already shows it at its location.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);
};
