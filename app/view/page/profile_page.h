#pragma once

#include <QWidget>

// Placeholder until the screen is built; the router already shows it at its location.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePage(bool isFirstLogin, QWidget* parent = nullptr);
    bool isFirstLogin() const { return isFirstLogin_; }

private:
    bool isFirstLogin_;
};
