/*
 * Reports the free bytes on a path's volume, walking up to the nearest existing parent, unless a
 * test has forced a figure through the atomic override.
 */
#include "support/disk_space.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <atomic>

namespace {
// Read on worker threads (unpacking), set by tests on the main one.
constexpr qint64 noOverride = -1;
std::atomic<qint64> overrideBytes{noOverride};
} // namespace

qint64 DiskSpace::available(const QString& path) {
    if (const qint64 forced = overrideBytes.load(); forced != noOverride)
        return forced;
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        // At a filesystem root the parent is the path itself, so the walk stops there with 0
        // instead of looping.
        if (parent == info.absoluteFilePath())
            return 0;
        info = QFileInfo(parent);
    }
    const QStorageInfo volume(info.absoluteFilePath());
    return volume.isValid() ? volume.bytesAvailable() : 0;
}

void DiskSpace::setAvailableForTesting(std::optional<qint64> bytes) {
    // A negative figure is clamped to 0, so a test can never store -1 and have it read as
    // noOverride.
    overrideBytes.store(bytes ? std::max<qint64>(*bytes, 0) : noOverride);
}
