/*
 * Keeps each player's bookmarked game ids as one JSON record in the settings store, under the key
 * built by key().
 */
#include "data/repository/bookmark_repository_impl.h"

#include "data/repository/local_json.h"

QString BookmarkRepositoryImpl::key(qint64 appUserId) {
    return u"bookmark." + QString::number(appUserId);
}

QCoro::Task<Bookmark> BookmarkRepositoryImpl::findOrCreateByAppUserId(qint64 appUserId) {
    if (auto stored = co_await LocalJson::read<Bookmark>(key(appUserId)))
        co_return std::move(*stored);
    Bookmark created;
    created.appUserId = appUserId;
    // Written at once, so later lookups find it.
    co_await LocalJson::write(key(appUserId), created);
    co_return created;
}

QCoro::Task<void> BookmarkRepositoryImpl::save(qint64 appUserId, QList<qint64> gameIds) {
    const Bookmark existing = co_await findOrCreateByAppUserId(appUserId);
    // Stored ids are replaced, not merged; only appUserId carries over from the existing record.
    Bookmark next;
    next.appUserId = existing.appUserId;
    next.gameIds = std::move(gameIds);
    co_await LocalJson::write(key(appUserId), std::move(next));
}
