#pragma once

#include <QString>

// Whether a game's package is installed and current.
enum class GameDownloadStatus { NOT_YET, LATEST, NEEDED_TO_UPDATE };

namespace GameDownloadStatusExt {
// "NEEDED_TO_UPDATE"
QString name(GameDownloadStatus status);
// "GameDownloadStatus.NEEDED_TO_UPDATE"
QString toString(GameDownloadStatus status);
} // namespace GameDownloadStatusExt
