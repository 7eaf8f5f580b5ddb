#pragma once

#include "domain/exception/file_system_exception.h"

#include <QFileDevice>
#include <QString>
#include <QStringList>

// File helpers shared by the settings store and its key file.
namespace StoreFiles {
// Renames `path` to a time-stamped name in the same folder and returns that name; the original
// is kept, never deleted. Throws FileSystemException when the rename fails.
QString moveAside(const QString& path);
// The temporary files QSaveFile writes `path` through that are still there: in the same folder,
// named "<file name>.XXXXXX" with six letters or digits. Folders and links are never listed.
QStringList temporaryFiles(const QString& path);
// A failure of `device` while doing `operation` on `path`.
FileSystemException failure(const QString& operation, const QString& path,
                            const QFileDevice& device);
} // namespace StoreFiles
