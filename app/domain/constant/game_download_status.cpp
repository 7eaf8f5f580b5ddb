/*
 * Gives each download status its enum name and that name qualified by the type; for example,
 * NOT_YET becomes "GameDownloadStatus.NOT_YET".
 */
#include "domain/constant/game_download_status.h"

QString GameDownloadStatusExt::name(GameDownloadStatus status) {
    switch (status) {
    case GameDownloadStatus::NOT_YET:
        return QStringLiteral("NOT_YET");
    case GameDownloadStatus::LATEST:
        return QStringLiteral("LATEST");
    case GameDownloadStatus::NEEDED_TO_UPDATE:
        return QStringLiteral("NEEDED_TO_UPDATE");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

QString GameDownloadStatusExt::toString(GameDownloadStatus status) {
    return u"GameDownloadStatus." + name(status);
}
