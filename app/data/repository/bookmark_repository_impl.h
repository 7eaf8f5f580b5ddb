#pragma once

#include "domain/repository/bookmark_repository.h"

// Under "bookmark.<player id>" in the settings store.
class BookmarkRepositoryImpl : public BookmarkRepository {
public:
    static QString key(qint64 appUserId);

    QCoro::Task<Bookmark> findOrCreateByAppUserId(qint64 appUserId) override;
    QCoro::Task<void> save(qint64 appUserId, QList<qint64> gameIds) override;
};
