#pragma once

#include "domain/model/information.h"

#include <QList>

// The platform's notices of the account and those the notices dialog shows.
struct InformationState {
    // What the notices dialog lists now; empty while it is closed.
    QList<Information> informationsToShow;
    // Every notice of the account, in the order of the last list answer.
    QList<Information> informations;

    bool operator==(const InformationState&) const = default;

    // The notices not yet read: the bell's badge.
    int informationBadgeCount() const;
    // True unless the notice is known and marked read; an unknown id counts as unread, so a
    // notice picked before the list has loaded is still marked.
    bool isUnread(qint64 id) const;
};
