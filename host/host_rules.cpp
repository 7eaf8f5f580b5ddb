#include "host_rules.h"

namespace HostRules {

Rect scaleForDpi(const Rect& logical, int dpi) {
    const double factor = dpi / 96.0;
    const auto scale = [factor](int value) { return static_cast<int>(value * factor); };
    return {scale(logical.x), scale(logical.y), scale(logical.width), scale(logical.height)};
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
        result.push_back(isValidUtf16(argument) ? argument.toUtf8() : QByteArray());
    }
    return result;
}

} // namespace HostRules
