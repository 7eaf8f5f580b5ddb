/*
 * Registers the icon font from the assets and serves it. family caches the registered family name
 * in a function-local static, and font and hasGlyph build on that family. closeCross draws the
 * font's close glyph, or paints a matching cross of two lines when the font or the glyph is
 * missing.
 */
#include "view/component/icon_font.h"

#include "support/app_paths.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {
constexpr char32_t kCloseGlyph = 0xE5CD;
}

QString IconFont::family() {
    static QString family;
    // Only a non-empty family is cached, so a failed lookup returns empty and the next call tries
    // again.
    if (!family.isEmpty())
        return family;
    const QString path = AppPaths::asset(QStringLiteral("fonts/MaterialIcons-Regular.ttf"));
    if (AppPaths::assetsDir().isEmpty() || !QFile::exists(path))
        return {};
    // A negative id means registration failed, which leaves the family empty.
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families =
        id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty())
        family = families.constFirst();
    return family;
}

QFont IconFont::font(int pixelSize) {
    QFont font(family());
    font.setPixelSize(pixelSize);
    // A glyph the icon font lacks is not taken from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

bool IconFont::hasGlyph(char32_t glyph, int pixelSize) {
    return !family().isEmpty() && QFontMetrics(font(pixelSize)).inFontUcs4(glyph);
}

QPixmap IconFont::closeCross(int size, qreal devicePixelRatio, const QColor& color) {
    // Sized in device pixels and tagged with the ratio, so it paints sharply at `size` logical
    // pixels: size 24 at ratio 2 is 48×48 device pixels.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    if (hasGlyph(kCloseGlyph, size)) {
        painter.setFont(font(size));
        painter.setPen(color);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter,
                         QString::fromUcs4(&kCloseGlyph, 1));
        return pixmap;
    }
    // Same proportions as the font's glyph: the strokes span the middle 7/12 of the box.
    QPen pen(color, std::max(1.5, size / 11.0), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Half the pen width is added so the round caps stay inside the box: for size 24 the pen is
    // 24/11 ≈ 2.18, and the margin is 5 + 1.09 ≈ 6.09.
    const qreal margin = size * 5.0 / 24.0 + pen.widthF() / 2.0;
    painter.drawLine(QPointF(margin, margin), QPointF(size - margin, size - margin));
    painter.drawLine(QPointF(size - margin, margin), QPointF(margin, size - margin));
    return pixmap;
}
