#pragma once

#include "domain/model/saved_game_binary.h"

#include <QString>

#include <optional>

// A small file inside each installation folder naming the game and version unpacked into it. It
// is written last into the complete unpacked folder, just before the folder is swapped into
// place, so a folder in place that has one is complete. It lets reconciliation find installed
// games again when their records are gone (a settings store that was reset), and tell which of
// two folders a crash in the middle of an update left is the one the record describes; an
// existing record always wins over it.
namespace InstallationMarker {
// The marker's path inside `installationDir`.
QString path(const QString& installationDir);
// Writes the marker of `record` into `folder` (by default its own), all or nothing. Throws
// FileSystemException.
void write(const SavedGameBinary& record, const QString& folder = {});
// The record the marker of `installationDir` describes, its folder being `installationDir`; none
// when there is no marker or it cannot be read.
std::optional<SavedGameBinary> read(const QString& installationDir);
// Removes the marker so the folder is no longer taken for an installation; false when it stays.
bool remove(const QString& installationDir);
} // namespace InstallationMarker
