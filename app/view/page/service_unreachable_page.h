#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// "/unreachable": shown when the login session cannot reach the platform service to load its
// account; Retry runs the session's synchronisation again and goes home once it succeeds.
class ServiceUnreachablePage : public QWidget {
    Q_OBJECT
public:
    explicit ServiceUnreachablePage(QWidget* parent = nullptr);

private:
    void retranslate();
    void retry();

    QLabel* message_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* retry_ = nullptr;
};
