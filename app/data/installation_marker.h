#pragma once

#include "domain/model/saved_game_binary.h"

#include <QString>

#include <optional>

// A small file inside each installation folder naming the game and version unpacked into it. It
// is written last, after the folder was swapped into place, so a folder that has one is complete.
// It lets reconciliation find installed games again when their records are gone (a settings store
// that was reset); an existing record always wins over it.
namespace InstallationMarker {
// The marker's path inside `installationDir`.
QString path(const QString& installationDir);
// Writes the marker of `record` into its folder, all or nothing. Throws FileSystemException.
void write(const SavedGameBinary& record);
// The record the marker of `installationDir` describes, its folder being `installationDir`; none
// when there is no marker or it cannot be read.
std::optional<SavedGameBinary> read(const QString& installationDir);
// Removes the marker so the folder is no longer taken for an installation; false when it stays.
bool remove(const QString& installationDir);
} // namespace InstallationMarker
