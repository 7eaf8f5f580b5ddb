#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// What the catalogue's three filter kinds (body parts, moves, sensors) have in common.
class GameCriteria {
public:
    virtual ~GameCriteria() = default;

    virtual qint64 id() const = 0;
    // The name to show in `locale`.
    virtual QString getName(const QLocale& locale) const = 0;
    // The icon URLs that are present, in field order.
    virtual QStringList iconUrls() const = 0;

protected:
    GameCriteria() = default;
    GameCriteria(const GameCriteria&) = default;
    GameCriteria& operator=(const GameCriteria&) = default;

    // True for plain Japanese ("ja"). QLocale always carries a territory, so "ja" and "ja_JP"
    // cannot be told apart; Japanese in any other territory keeps the English name.
    static bool isPlainJapanese(const QLocale& locale);
};

namespace GameCriteriaExt {
// With two or more icons the one at timestamp modulo 2, so two icons alternate second by second;
// otherwise the only icon, or none.
std::optional<QString> getIconUrlByTimestamp(const GameCriteria& criteria, qint64 timestamp);
} // namespace GameCriteriaExt
