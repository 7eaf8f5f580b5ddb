#pragma once

#include <QPointer>
#include <QWidget>

class LoginUserNotifier;
class QLabel;
class QPushButton;

// The bar under the header while the session is offline: what works, and Retry, which asks the
// service at once under the loading overlay. Hidden while online.
class OfflineBanner : public QWidget {
    Q_OBJECT
public:
    explicit OfflineBanner(LoginUserNotifier* login, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<LoginUserNotifier> login_;
    QLabel* message_;
    QPushButton* retry_;
};
