#pragma once

#include "domain/exception/file_system_exception.h"

#include <QFileDevice>
#include <QString>

// File helpers shared by the settings store and its key file.
namespace StoreFiles {
// Renames `path` to a time-stamped name in the same folder and returns that name; the original
// is kept, never deleted. Throws FileSystemException when the rename fails.
QString moveAside(const QString& path);
// A failure of `device` while doing `operation` on `path`.
FileSystemException failure(const QString& operation, const QString& path,
                            const QFileDevice& device);
} // namespace StoreFiles
