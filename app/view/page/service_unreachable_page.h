#pragma once

#include <QCoroTask>
#include <QWidget>

class ServiceStatusFrame;

// "/unreachable": shown when the login session cannot reach the platform service to load its
// account; Retry runs the session's synchronisation again and goes home once it succeeds. With a
// proxy host ("?proxy=HOST", "&credentials=refused" when it refused the user name and password)
// it says that the proxy failed, not the service. With a stored login and an offline copy of its
// catalogue, "Use installed games" goes home offline.
class ServiceUnreachablePage : public QWidget {
    Q_OBJECT
public:
    explicit ServiceUnreachablePage(QString proxyHost = {}, bool credentialsRefused = false,
                                    QWidget* parent = nullptr);

private:
    void retranslate();
    QCoro::Task<void> offerInstalledGames();

    QString proxyHost_;
    bool credentialsRefused_ = false;
    ServiceStatusFrame* frame_ = nullptr;
};
