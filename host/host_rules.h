#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

// The host's portable rules; the Windows code applies them.
namespace HostRules {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// Logical (96 DPI) to physical pixels: each value times dpi / 96, truncated toward zero.
Rect scaleForDpi(const Rect& logical, int dpi);

// The title-bar theme from the "AppsUseLightTheme" value: 0 gives a dark title bar, any other
// value a light one; an unreadable value leaves the title bar unchanged (none).
std::optional<bool> useDarkTitleBar(std::optional<quint32> appsUseLightTheme);

// The module's arguments: the process arguments without the program path, as UTF-8. An argument
// that is not valid UTF-16 (a lone surrogate) becomes an empty string.
std::vector<QByteArray> moduleArguments(const QStringList& processArguments);

} // namespace HostRules
