#pragma once

#include <QWidget>

// Placeholder until the screen is built; the router already shows it at its location.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);
};
