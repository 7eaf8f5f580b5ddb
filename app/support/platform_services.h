#pragma once

#include <QString>
#include <QStringList>

// Checks, in start-up order, that the platform services the module relies on are usable: the
// encrypted store's cryptography, the host's version information, the per-user folders and URL
// opening. A failing one yields one console line naming it and the error; the start goes on.
namespace PlatformServices {
// Returns the lines written (empty when all bound).
QStringList bind();
} // namespace PlatformServices
