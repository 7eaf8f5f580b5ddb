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

// The thickness of a window's frame (title bar and borders) on each side.
struct Margins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The client area of the first window, in logical pixels. `frame` is the window wanted, title bar
// and borders included (as a Windows window is created); `margins` the frame's thickness;
// `available` the screen's area without task bars. A frame larger than that area is shrunk to it,
// and one reaching beyond it is moved inside, so the title bar and every edge can be reached.
Rect firstClientGeometry(const Rect& frame, const Margins& margins, const Rect& available);

// The largest logical length up to `logical` that stays within the screen pixels `logical` stands
// for at the scale `ratio`. A fractional scale rounds: 1366 pixels at 150 % are 911 logical pixels,
// which scale back to 1367; 910 is what fits.
int withinDevicePixels(int logical, double ratio);

// The title-bar theme from the "AppsUseLightTheme" value: 0 gives a dark title bar, any other
// value a light one; an unreadable value leaves the title bar unchanged (none).
std::optional<bool> useDarkTitleBar(std::optional<quint32> appsUseLightTheme);

// The module's arguments: the process arguments without the program path, as UTF-8. An argument
// that is not valid UTF-16 (a lone surrogate) becomes an empty string.
std::vector<QByteArray> moduleArguments(const QStringList& processArguments);

} // namespace HostRules
