#pragma once

#include "domain/model/bookmark.h"

#include <QCoroTask>
#include <QList>

// Each player's launch queue, kept on this machine.
class BookmarkRepository {
public:
    virtual ~BookmarkRepository() = default;

    // The player's bookmark; an empty one is stored first when there is none.
    virtual QCoro::Task<Bookmark> findOrCreateByAppUserId(qint64 appUserId) = 0;
    virtual QCoro::Task<void> save(qint64 appUserId, QList<qint64> gameIds) = 0;
};
