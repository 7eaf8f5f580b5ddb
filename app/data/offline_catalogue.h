#pragma once

#include "domain/model/game.h"
#include "domain/model/user.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The last catalogue the service gave and the account it was given to, kept in the cache folder
// so that installed games can still be started while the service cannot be reached. It holds
// nothing secret: of the account only what the home screen shows and the plan that opens games,
// and of the login only a digest, which tells whether the stored login is still the one the copy
// was made for.
struct OfflineCatalogue {
    UserPtr user;
    QList<Game> games;
    QByteArray loginDigest;

    // The copy for `user` (reduced to what the copy keeps) and the login `token`.
    static OfflineCatalogue of(const User& user, QList<Game> games, const QString& token);
    static QByteArray digestOf(const QString& token);

    // "offline-catalogue.json" in the cache folder.
    static QString path();
    // Replaces the copy, off the UI thread; a failure is logged and the old copy stays.
    static QCoro::Task<void> save(OfflineCatalogue catalogue);
    // The copy made for the login `token`; none when there is none, it cannot be read, or it was
    // made for another login.
    static QCoro::Task<std::optional<OfflineCatalogue>> load(QString token);
    // The copy made for the stored login; none without a stored login, or as `load`.
    static QCoro::Task<std::optional<OfflineCatalogue>> loadForStoredLogin();
};
