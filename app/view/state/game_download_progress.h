#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// How far one running download of a game is. Replaced, never changed in place.
struct GameDownloadProgress {
    qint64 gameId = 0;
    // The announced length of the package; none while it is unknown (no length announced, or
    // none yet).
    std::optional<qint64> totalBytes;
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
    // The share that has arrived, from 0 to 1; none while the length is unknown (the bar moves
    // instead). An announced length of 0 is complete.
    std::optional<double> progressRatio() const;
    // "13.0MB / 1.24GB": received megabytes and total gigabytes, decimal units, rounded up; the
    // total is never shown below what has arrived. While the length is unknown, what has arrived
    // and the rate: "26.0MB · 3.0 MB/s".
    QString downloadProgressLabel() const;
    // "42%": the ratio in whole percent, rounded down, at most 100. While the length is unknown,
    // the same as downloadProgressLabel.
    QString updateProgressLabel() const;
    // "4.2 MB/s · 1 min left" in the current language; "Installing..." while unpacking; empty
    // before the first measure and while the length is unknown (the label above carries the rate
    // then).
    QString rateLabel() const;

private:
    // "3.0 MB/s", "851 KB/s"; empty before the first measure.
    QString rateText() const;
};
