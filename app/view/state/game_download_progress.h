#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// How far one running download of a game is. Replaced, never changed in place.
struct GameDownloadProgress {
    qint64 gameId = 0;
    // The announced length of the package; 1 while it is unknown.
    qint64 totalBytes = 1;
    qint64 receivedBytes = 0;
    // Bytes per second over the last few seconds; 0 before there is a measure.
    qint64 bytesPerSecond = 0;
    // The estimated time left; none while the length or the rate is unknown.
    std::optional<qint64> secondsLeft;
    // The package is complete and being unpacked into place.
    bool installing = false;

    bool operator==(const GameDownloadProgress&) const = default;

    // A copy with `receivedBytes` = `received`.
    GameDownloadProgress update(qint64 received) const;
    double progressRatio() const;
    // "13.0MB / 1.24GB": received megabytes and total gigabytes, decimal units, rounded up.
    QString downloadProgressLabel() const;
    // "42%": the ratio in whole percent, rounded down.
    QString updateProgressLabel() const;
    // "4.2 MB/s · 1 min left" in the current language; "Installing..." while unpacking; the rate
    // alone while the time left is unknown; empty before the first measure.
    QString rateLabel() const;
};
