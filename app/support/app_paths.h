#pragma once

#include <QString>

// Folders the module works with. The per-user folders are named after the organisation and
// application names the host sets on QCoreApplication.
namespace AppPaths {
// The asset folder (".env", catalogues, images, fonts); set by the module entry.
QString assetsDir();
void setAssetsDir(const QString& path);
QString asset(const QString& relativePath);

// Per-user folders, created on demand.
QString appDataDir(); // settings store
QString cacheDir();   // game packages, launcher releases, image cache
QString configDir();  // fallback key file of the settings store

// Tests: the per-user folders under `root` (empty: the system's). Windows has no variables that
// move them, as XDG_DATA_HOME and friends do elsewhere.
void setUserRootForTesting(const QString& root);
} // namespace AppPaths
