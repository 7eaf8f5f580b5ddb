#pragma once

#include <QWidget>

class ServiceStatusFrame;

// "/unreachable": shown when the login session cannot reach the platform service to load its
// account; Retry runs the session's synchronisation again and goes home once it succeeds.
class ServiceUnreachablePage : public QWidget {
    Q_OBJECT
public:
    explicit ServiceUnreachablePage(QWidget* parent = nullptr);

private:
    void retranslate();

    ServiceStatusFrame* frame_ = nullptr;
};
