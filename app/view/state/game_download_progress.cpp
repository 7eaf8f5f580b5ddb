#include "view/state/game_download_progress.h"

#include <cmath>

namespace {
// Whole units of `unit` bytes, rounded up.
qint64 ceilDiv(qint64 bytes, qint64 unit) {
    if (bytes <= 0)
        return 0;
    return (bytes + unit - 1) / unit;
}
} // namespace

GameDownloadProgress GameDownloadProgress::update(qint64 received) const {
    GameDownloadProgress next = *this;
    next.receivedBytes = received;
    return next;
}

double GameDownloadProgress::progressRatio() const {
    return static_cast<double>(receivedBytes) / static_cast<double>(totalBytes);
}

QString GameDownloadProgress::downloadProgressLabel() const {
    const qint64 megabytes = ceilDiv(receivedBytes, 1'000'000);
    const qint64 hundredthsOfGigabytes = ceilDiv(totalBytes, 10'000'000);
    return QString::number(megabytes) + u".0MB / " + QString::number(hundredthsOfGigabytes / 100) +
           u'.' + QStringLiteral("%1").arg(int(hundredthsOfGigabytes % 100), 2, 10, QChar(u'0')) +
           u"GB";
}

QString GameDownloadProgress::updateProgressLabel() const {
    return QString::number(static_cast<qint64>(std::floor(progressRatio() * 100.0))) + u'%';
}
