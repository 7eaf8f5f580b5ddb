#pragma once

#include <QString>

#include <optional>

// Free space for the current user on a volume.
namespace DiskSpace {
// Bytes the user may still write on the volume of `path`, or of its nearest existing parent
// when `path` does not exist yet. 0 when no parent exists.
qint64 available(const QString& path);
// Replaces the figure for every path (std::nullopt restores the real one), so tests can take
// the disk-full paths without filling a disk.
void setAvailableForTesting(std::optional<qint64> bytes);
} // namespace DiskSpace
