/*
 * Holds the shared locale test for filter names and the timestamp-based choice among a filter's
 * icons.
 */
#include "domain/model/game_criteria.h"

bool GameCriteria::isPlainJapanese(const QLocale& locale) {
    return locale.bcp47Name() == QLatin1String("ja");
}

std::optional<QString> GameCriteriaExt::getIconUrlByTimestamp(const GameCriteria& criteria,
                                                              qint64 timestamp) {
    const QStringList urls = criteria.iconUrls();
    if (urls.isEmpty())
        return std::nullopt;
    if (urls.size() == 1)
        return urls.first();
    // Times before the epoch are negative; C++ % would give -1 there.
    const qint64 index = ((timestamp % 2) + 2) % 2;
    return urls.at(index);
}
