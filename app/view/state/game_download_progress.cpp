/*
 * Formats one download's progress for the game list: a ratio for the bar, a size label, a percent
 * label and a rate with time left. Sizes and rates go through ceilDiv, so they round up. update is
 * the one way to a new received count, and it keeps every other field as it was.
 */
#include "view/state/game_download_progress.h"

#include "l10n/s.h"

#include <algorithm>
#include <cmath>

namespace {
// Whole units of `unit` bytes, rounded up.
qint64 ceilDiv(qint64 bytes, qint64 unit) {
    // Zero and negative counts give 0, so a negative byte count never shows as a negative size.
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

std::optional<double> GameDownloadProgress::progressRatio() const {
    if (!totalBytes)
        return std::nullopt;
    // A total of 0 or less counts as complete, which also keeps the division below from dividing
    // by zero.
    if (*totalBytes <= 0)
        return 1.0;
    return std::clamp(double(receivedBytes) / double(*totalBytes), 0.0, 1.0);
}

QString GameDownloadProgress::downloadProgressLabel() const {
    const QString received = QString::number(ceilDiv(receivedBytes, 1'000'000)) + u".0MB";
    if (!totalBytes) {
        const QString rate = rateText();
        return rate.isEmpty() ? received : received + u" · " + rate;
    }
    // Hundredths of a gigabyte: 1,240,000,000 bytes gives 124, printed as "1." with the remainder
    // padded to two digits, "1.24GB"; 5,000,000 bytes gives 1, "0.01GB".
    const qint64 hundredthsOfGigabytes = ceilDiv(std::max(*totalBytes, receivedBytes), 10'000'000);
    return received + u" / " + QString::number(hundredthsOfGigabytes / 100) + u'.' +
           QStringLiteral("%1").arg(int(hundredthsOfGigabytes % 100), 2, 10, QChar(u'0')) + u"GB";
}

QString GameDownloadProgress::updateProgressLabel() const {
    const std::optional<double> ratio = progressRatio();
    if (!ratio)
        return downloadProgressLabel();
    return QString::number(static_cast<qint64>(std::floor(*ratio * 100.0))) + u'%';
}

QString GameDownloadProgress::rateText() const {
    if (bytesPerSecond <= 0)
        return {};
    // Decimal units, as the progress label.
    return bytesPerSecond >= 1'000'000
               ? QString::number(double(bytesPerSecond) / 1e6, 'f', 1) + u" MB/s"
               : QString::number(ceilDiv(bytesPerSecond, 1000)) + u" KB/s";
}

QString GameDownloadProgress::rateLabel() const {
    const S& s = S::current();
    if (installing)
        return s.text__installing();
    if (!totalBytes)
        return {};
    const QString rate = rateText();
    if (rate.isEmpty() || !secondsLeft)
        return rate;
    const qint64 seconds = std::max<qint64>(0, *secondsLeft);
    QString left;
    // Under a minute counts seconds; above that, minutes round up, so 61 seconds shows 2 minutes,
    // and 3,700 seconds (62 minutes) shows 1 hour and 2 minutes.
    if (seconds < 60) {
        left = s.text__seconds_left(seconds);
    } else {
        const qint64 minutes = ceilDiv(seconds, 60);
        left = minutes < 60 ? s.text__minutes_left(minutes)
                            : s.text__hours_left(minutes / 60, minutes % 60);
    }
    return rate + u" · " + left;
}
