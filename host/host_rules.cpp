/*
 * Stateless window and argument rules for the host: DPI scaling, placing the first client area
 * inside the available area, fitting a logical length to device pixels, choosing the title-bar
 * theme, and converting process arguments to UTF-8.
 */
#include "host_rules.h"

#include <algorithm>
#include <cmath>

namespace HostRules {

Rect scaleForDpi(const Rect& logical, int dpi) {
    // Truncates toward zero: at 144 dpi the factor is 1.5, so a logical 101 becomes 151, not 152.
    const double factor = dpi / 96.0;
    const auto scale = [factor](int value) { return static_cast<int>(value * factor); };
    return {scale(logical.x), scale(logical.y), scale(logical.width), scale(logical.height)};
}

Rect firstClientGeometry(const Rect& frame, const Margins& margins, const Rect& available) {
    const int areaWidth = std::max(0, available.width);
    const int areaHeight = std::max(0, available.height);
    const int width = std::clamp(frame.width, 0, areaWidth);
    const int height = std::clamp(frame.height, 0, areaHeight);
    // The size is clamped first, so the upper bound is never below available.x as std::clamp
    // requires; a negative available size counts as zero.
    const int x = std::clamp(frame.x, available.x, available.x + areaWidth - width);
    const int y = std::clamp(frame.y, available.y, available.y + areaHeight - height);
    return {x + margins.left, y + margins.top, std::max(0, width - margins.left - margins.right),
            std::max(0, height - margins.top - margins.bottom)};
}

int withinDevicePixels(int logical, double ratio) {
    if (logical <= 0 || ratio <= 0)
        return std::max(0, logical);
    // The fewest device pixels that round to `logical` at this ratio.
    const auto devicePixels = static_cast<qint64>(std::ceil((logical - 0.5) * ratio - 1e-9));
    int length = logical;
    // At ratio 1.5 and logical 11, devicePixels is 16; 11 rounds to 17, so the loop stops at 10,
    // which rounds to 15.
    while (length > 0 && std::llround(length * ratio) > devicePixels)
        --length;
    return length;
}

std::optional<bool> useDarkTitleBar(std::optional<quint32> appsUseLightTheme) {
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

namespace {
bool isValidUtf16(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}
} // namespace

std::vector<QByteArray> moduleArguments(const QStringList& processArguments) {
    std::vector<QByteArray> result;
    for (qsizetype i = 1; i < processArguments.size(); ++i) {
        const QString& argument = processArguments.at(i);
        // An unpaired surrogate gives an empty entry instead of dropping one, so positions stay
        // aligned with the process arguments after argv[0].
        result.push_back(isValidUtf16(argument) ? argument.toUtf8() : QByteArray());
    }
    return result;
}

} // namespace HostRules
