#pragma once

#include <QCoroTask>
#include <QWidget>

class ServiceStatusFrame;

// "/unreachable": shown when the login session cannot reach the platform service to load its
// account; Retry runs the session's synchronisation again and goes home once it succeeds. With a
// stored login and an offline copy of its catalogue, "Use installed games" goes home offline.
class ServiceUnreachablePage : public QWidget {
    Q_OBJECT
public:
    explicit ServiceUnreachablePage(QWidget* parent = nullptr);

private:
    void retranslate();
    QCoro::Task<void> offerInstalledGames();

    ServiceStatusFrame* frame_ = nullptr;
};
