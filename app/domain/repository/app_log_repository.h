#pragma once

#include <QtGlobal>

// The platform's usage history.
class AppLogRepository {
public:
    virtual ~AppLogRepository() = default;

    // Records a game package download. Starts the request and returns at once; a failure goes to
    // the central failure handler.
    virtual void saveGameDlHistory(qint64 userId, qint64 gameId) = 0;
};
