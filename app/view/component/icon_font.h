#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

// The icon font shipped with the assets (family "Material Icons"). It is registered with the font
// database on first use; a missing file is looked for again next time rather than remembered.
namespace IconFont {
// The registered family; empty while the font is not available.
QString family();
// The icon font at `pixelSize`, without falling back to other fonts for missing glyphs.
QFont font(int pixelSize);
// True when the icon font is available and holds `glyph`.
bool hasGlyph(char32_t glyph, int pixelSize = 24);
// A close cross of `size` logical pixels: the font's glyph, or the same shape drawn.
QPixmap closeCross(int size, qreal devicePixelRatio, const QColor& color);
} // namespace IconFont
