#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

// The stored launch queue of one player.
struct Bookmark {
    qint64 appUserId = 0;
    // In launch order.
    QList<qint64> gameIds;

    static Bookmark fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const Bookmark&) const = default;
};
