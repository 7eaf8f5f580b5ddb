#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

// The look shared by the in-window dialogs: a translucent barrier over the screen and a white
// rounded panel with a soft shadow, optionally divided below its header.
namespace ModalPanel {
inline constexpr QColor kPanelColor(255, 255, 255);
inline constexpr QColor kTitleColor(0x21, 0x2b, 0x2b);
inline constexpr QColor kCrossColor(0x4a, 0x55, 0x55);
inline constexpr QColor kDividerColor(0xe3, 0xea, 0xea);
inline constexpr int kCornerRadius = 12;

// Fills `area` with `barrier`, then draws the shadowed panel and, when given, the divider line at
// `dividerY`.
void paint(QPainter& painter, const QRectF& area, const QColor& barrier, const QRectF& panel,
           std::optional<qreal> dividerY = std::nullopt);

// The close cross's tooltip and accessible name, from Qt's own translations of the UI language.
QString closeText();
} // namespace ModalPanel
