/*
 * Draws one catalogue tile with QPainter and tells which element of a tile a point falls on.
 * layout derives every rectangle from the tile's width alone, and visibility decides from the Tile
 * and the Options which elements appear. paint and elementAt both use these two, so what is drawn
 * and what can be pressed agree. Pieces that look the same from frame to frame are rendered once
 * into QPixmapCache, keyed by their look, size and device pixel ratio, and texts are laid out once
 * into a cache of static texts. The progress block is drawn directly on every paint. picture looks
 * up the tile's image at the size of the image box.
 */
#include "view/component/game/game_tile_painter.h"

#include "l10n/s.h"
#include "view/component/icon_font.h"

#include <QCache>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmapCache>
#include <QStaticText>
#include <QTime>

#include <cmath>

namespace {
const QColor kUpdateRed(0xEF, 0x40, 0x5A);
const QColor kTitleBar(0x33, 0x33, 0x33);
const QColor kNoImage(0xBD, 0xBD, 0xBD);
const QColor kDim(0, 0, 0, 110);
// Corner radius in logical pixels; it also sets the corner mask to a 2r by 2r square.
constexpr int kRadius = 8;
constexpr char32_t kInfoGlyph = 0xE88E;     // info
constexpr char32_t kUpdateGlyph = 0xE923;   // update
constexpr char32_t kHeartGlyph = 0xE87D;    // favorite
constexpr char32_t kHeartOutline = 0xE87E;  // favorite_border
constexpr char32_t kDownloadGlyph = 0xF090; // download

// A scroll paints a dozen tiles a frame. Laying out text, drawing antialiased shapes and filling
// under a rounded clip cost many times what copying ready pixels does, so everything a tile shows
// that does not change from one frame to the next is made once and kept: the badges and labels
// as small pixmaps, the texts as laid-out static texts. The progress block, which changes every
// second on the few tiles downloading, is drawn as it is.

QString glyph(char32_t code) {
    // One code point, including one beyond 16 bits, as a string.
    return QString::fromUcs4(&code, 1);
}

// The application's text font: the painter may still hold the icon font.
QFont textFont(int pixelSize, bool bold = false) {
    QFont font;
    // A floor of 8 pixels keeps tiny tiles readable: a title bar 15 high asks for 6 and gets 8.
    font.setPixelSize(std::max(8, pixelSize));
    font.setBold(bold);
    return font;
}

// A piece `size` logical pixels large drawn by `draw`, kept in the pixmap cache under `key`.
template <typename Draw> QPixmap piece(const QString& key, QSize size, qreal ratio, Draw draw) {
    // Size and ratio are in the key, so the same piece on another screen or at another tile width
    // is a separate pixmap: "tile.remove" at 24x24 on a ratio 2 screen is "tile.remove|24x24@2".
    const QString fullKey = key + u'|' + QString::number(size.width()) + u'x' +
                            QString::number(size.height()) + u'@' + QString::number(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(fullKey, &pixmap))
        return pixmap;
    // Backed in device pixels, with the ratio set so `draw` works in logical coordinates.
    pixmap = QPixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // Transparent, so whatever `draw` leaves unpainted shows the tile beneath.
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        draw(painter, QRect(QPoint(0, 0), size));
    }
    // The cache may evict the entry later; the next call then draws it again.
    QPixmapCache::insert(fullKey, pixmap);
    return pixmap;
}

void drawGlyph(QPainter& painter, const QRect& rect, char32_t code, const QColor& color) {
    // The glyph fills 80% of the rect's height.
    painter.setFont(IconFont::font(int(rect.height() * 0.8)));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph(code));
}

// A round button: a disc with a glyph inset by `inset`.
QPixmap roundButton(QSize size, qreal ratio, const QColor& disc, char32_t code, const QColor& color,
                    int inset) {
    // The key holds everything that changes the look; piece adds the size and ratio.
    const QString key = u"tile.round|" + disc.name(QColor::HexArgb) + u'|' +
                        QString::number(uint(code)) + u'|' + color.name(QColor::HexArgb) + u'|' +
                        QString::number(inset);
    return piece(key, size, ratio, [&](QPainter& painter, const QRect& box) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(box);
        drawGlyph(painter, box.adjusted(inset, inset, -inset, -inset), code, color);
    });
}

// The four rounded corners of a tile: the ground outside a quarter circle, to be laid over a
// square corner. One 2r x 2r square holds all four.
QPixmap corners(const QColor& ground, qreal ratio) {
    // The square is filled with the ground colour, then its inscribed circle is cleared. Only the
    // four corner remnants outside the circle stay opaque.
    return piece(u"tile.corners|" + ground.name(QColor::HexArgb), QSize(2, 2) * kRadius, ratio,
                 [&](QPainter& painter, const QRect& box) {
                     painter.fillRect(box, ground);
                     // Clear makes the circle transparent instead of painting it black.
                     painter.setCompositionMode(QPainter::CompositionMode_Clear);
                     painter.setPen(Qt::NoPen);
                     painter.setBrush(Qt::black);
                     painter.drawEllipse(box);
                 });
}

void drawCorners(QPainter& painter, const QRect& tile, const QColor& ground) {
    // The painter's device ratio is used so the mask matches the target's pixels.
    const QPixmap square = corners(ground, painter.device()->devicePixelRatioF());
    // Source rectangles are in the pixmap's device pixels. At ratio 2, each quarter of the 32x32
    // mask is 16 pixels.
    const qreal r = kRadius * square.devicePixelRatio();
    const QSize corner(kRadius, kRadius);
    painter.drawPixmap(QRect(tile.topLeft(), corner), square, QRectF(0, 0, r, r));
    // right() is inclusive, hence +1: a tile 200 wide starting at 0 gets its right corners at x
    // 192.
    painter.drawPixmap(QRect(QPoint(tile.right() + 1 - kRadius, tile.top()), corner), square,
                       QRectF(r, 0, r, r));
    painter.drawPixmap(QRect(QPoint(tile.left(), tile.bottom() + 1 - kRadius), corner), square,
                       QRectF(0, r, r, r));
    painter.drawPixmap(
        QRect(QPoint(tile.right() + 1 - kRadius, tile.bottom() + 1 - kRadius), corner), square,
        QRectF(r, r, r, r));
}

// `text` in `font`, cut with an ellipsis to `width` when it is given, laid out once.
const QStaticText& staticText(const QString& text, const QFont& font, int width = -1) {
    // Shared by every call, holding at most 600 texts; the cache deletes the ones it evicts.
    static QCache<QString, QStaticText> texts(600);
    // The font and width are in the key, so the same text in another font or cut is laid out
    // separately.
    const QString key = font.key() + u'|' + QString::number(width) + u'|' + text;
    if (QStaticText* found = texts.object(key))
        return *found;
    auto* made = new QStaticText(
        width < 0 ? text : QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    made->setTextFormat(Qt::PlainText);
    made->setPerformanceHint(QStaticText::AggressiveCaching);
    made->prepare(QTransform(), font);
    texts.insert(key, made);
    // The reference stays valid only until a later insert evicts the entry, so callers use it at
    // once.
    return *texts.object(key);
}

// Draws `text` centred in `rect` (or at its left with `left`), vertically centred.
void drawText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
              const QColor& color, bool left = false, int elideWidth = -1) {
    const QStaticText& laidOut = staticText(text, font, elideWidth);
    const QSizeF size = laidOut.size();
    // Centred by half the spare width: text 100 wide in a rect 240 wide at 0 starts at 70.
    const qreal x = left ? rect.left() : rect.left() + (rect.width() - size.width()) / 2;
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(QPointF(x, rect.top() + (rect.height() - size.height()) / 2), laidOut);
}
} // namespace

// Width 320 gives an image of 320x180, a title bar 76 high (256 in all), buttons 35 and a margin
// of 8. Info sits at (8,8), favourite at x 277, remove at y 47, update at x 107 and 106 wide, the
// centre band at y 60 and 60 high, the download button at x 129, and the sensor pill at y 146, 160
// wide and 26 high.
GameTilePainter::Layout GameTilePainter::layout(int width) {
    Layout layout;
    const int imageHeight = width * 9 / 16;
    layout.image = QRect(0, 0, width, imageHeight);
    // The 18-pixel floor keeps the title legible on narrow tiles.
    const int titleHeight = std::max(18, width * 4 / 5 - imageHeight);
    layout.title = QRect(0, imageHeight, width, titleHeight);
    const int button = std::max(20, width / 9);
    const int margin = std::max(4, width / 40);
    layout.info = QRect(margin, margin, button, button);
    layout.favorite = QRect(width - margin - button, margin, button, button);
    layout.remove = QRect(width - margin - button, margin + button + margin / 2, button, button);
    const int updateWidth = std::max(button * 3, width / 3);
    layout.update = QRect((width - updateWidth) / 2, margin, updateWidth, button);
    const int centre = std::max(28, imageHeight / 3);
    layout.centre = QRect(0, (imageHeight - centre) / 2, width, centre);
    layout.download =
        QRect(layout.centre.center().x() - centre / 2, layout.centre.top(), centre, centre);
    layout.sensor = QRect(margin, imageHeight - margin - button * 3 / 4, width / 2, button * 3 / 4);

    // Two lines and the bar across the middle three quarters, the smaller rate line below.
    // Raised a little, clear of the sensor label below it.
    const QRect block(width / 8, std::max(0, (imageHeight - centre * 3 / 2) / 2 - centre / 6),
                      width * 3 / 4, centre * 3 / 2);
    // With width 320 the block is (40,35) and 240x90, so each line is 30. The cross is 22, the bar
    // is at y 105 and 210x7, the cancel button at (258,97), and the rate line at y 120 and 20
    // high.
    const int line = block.height() / 3;
    layout.progressState = QRect(block.left(), block.top(), block.width(), line);
    layout.progressLabel = QRect(block.left(), block.top() + line, block.width(), line);
    const int cross = std::max(16, line * 3 / 4);
    const int barTop = block.top() + line * 2 + line / 3;
    const int barHeight = std::max(4, line / 4);
    layout.progressBar = QRect(block.left(), barTop, block.width() - cross - margin, barHeight);
    layout.cancel =
        QRect(block.right() + 1 - cross, barTop + barHeight / 2 - cross / 2, cross, cross);
    layout.progressRate =
        QRect(block.left(), layout.cancel.bottom() + 2, block.width(), std::max(12, line * 2 / 3));
    layout.progressGround = layout.progressState.united(layout.progressRate).adjusted(-6, -2, 6, 2);
    // In the example the ground spans y 33 to 141 and the sensor starts at 146, so the sensor
    // label may stay visible during a download.
    layout.sensorClearOfProgress = !layout.progressGround.intersects(layout.sensor);
    return layout;
}

GameTilePainter::Visibility GameTilePainter::visibility(const GameListModel::Tile& tile,
                                                        const Options& options) {
    Visibility shown;
    const bool notInstalled = tile.downloadStatus == GameDownloadStatus::NOT_YET;
    const bool downloading = tile.progress.has_value();
    shown.sensor = options.details;
    shown.info = options.details;
    shown.dim = options.download && (!tile.open || notInstalled || downloading);
    // Offline a tile offers only what works without the service.
    shown.update = options.update && tile.downloadStatus == GameDownloadStatus::NEEDED_TO_UPDATE &&
                   !tile.updating && !tile.offline;
    shown.favorite = options.favorite && !tile.offline;
    shown.remove = options.remove;
    // Locked tiles show the upgrade text instead of the download button; download also needs the
    // game open, not installed, not already downloading and the session online.
    shown.upgrade = options.download && !tile.open;
    shown.download = options.download && tile.open && notInstalled && !downloading && !tile.offline;
    shown.progress = downloading;
    // The catalogue's tiles, which start downloads, also stop them.
    shown.cancel = downloading && options.download;
    return shown;
}

JsonCacheManager::Lookup GameTilePainter::picture(const Game& game, int width,
                                                  qreal devicePixelRatio, bool load) {
    // A game without a picture address answers None at once, with no lookup.
    if (!game.iconUrl || game.iconUrl->isEmpty())
        return {JsonCacheManager::Lookup::Status::None, {}};
    // The box is in device pixels: width 320 at ratio 2 asks for 640x360.
    const QSize box = layout(width).image.size() * devicePixelRatio;
    // Covers the box and keeps its centre: every tile's image has the same shape.
    JsonCacheManager& cache = JsonCacheManager::instance();
    const QUrl url(*game.iconUrl);
    return load ? cache.request(url, box, Qt::KeepAspectRatioByExpanding)
                : cache.find(url, box, Qt::KeepAspectRatioByExpanding);
}

void GameTilePainter::paint(QPainter& painter, const QRect& rect, const GameListModel::Tile& tile,
                            const Options& options, const JsonCacheManager::Lookup& picture,
                            const QColor& ground) {
    // Everything is derived from the width; the rect's height is not used.
    const Layout box = layout(rect.width());
    const Visibility shown = visibility(tile, options);
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Translating lets the layout's rectangles, which start at 0,0, land inside `rect`; restore
    // undoes it at the end.
    painter.save();
    painter.translate(rect.topLeft());

    // Square fills, the rounded corners laid over them afterwards: much cheaper than a clip.
    if (picture.status == JsonCacheManager::Lookup::Status::Ready && !picture.image.isNull()) {
        painter.drawImage(box.image, picture.image);
        if (shown.dim)
            painter.fillRect(box.image, kDim);
    } else {
        // The grey box, dimmed or not, is one opaque fill.
        const qreal keep = shown.dim ? 1.0 - kDim.alphaF() : 1.0;
        painter.fillRect(box.image, QColor::fromRgbF(float(kNoImage.redF() * keep),
                                                     float(kNoImage.greenF() * keep),
                                                     float(kNoImage.blueF() * keep)));
        // While the picture is loading, the grey box stays without a label.
        if (picture.status != JsonCacheManager::Lookup::Status::Loading)
            drawText(painter, box.image, QStringLiteral("NO IMAGE"),
                     textFont(box.image.height() / 8, true), Qt::white);
    }
    painter.fillRect(box.title, kTitleBar);
    const QFont titleFont = textFont(box.title.height() * 2 / 5);
    // Left aligned and cut to the bar's width less 16, the 8 pixels of inset on each side.
    drawText(painter, box.title.adjusted(8, 0, -8, 0), tile.game.name, titleFont, Qt::white, true,
             box.title.width() - 16);
    // Laid over the image and title after both are filled, so it covers their square corners;
    // `ground` must be the colour behind the tile.
    drawCorners(painter, box.image.united(box.title), ground);

    // The sensor label yields to the progress block only when the two overlap.
    if (shown.sensor && !tile.game.sensors.isEmpty() &&
        (!shown.progress || box.sensorClearOfProgress)) {
        const QString name = tile.game.sensors.first().name();
        const QFont font = textFont(box.sensor.height() * 3 / 5);
        // The pill is the first sensor's text width plus 16 of padding, capped at the layout's
        // width.
        const int textWidth = int(staticText(name, font).size().width()) + 16;
        const QSize size(std::min(textWidth, box.sensor.width()), box.sensor.height());
        painter.drawPixmap(
            box.sensor.topLeft(),
            piece(u"tile.sensor|" + name, size, ratio, [&](QPainter& into, const QRect& pill) {
                into.setPen(Qt::NoPen);
                into.setBrush(QColor(255, 255, 255, 230));
                into.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
                into.setFont(font);
                into.setPen(kTitleBar);
                into.drawText(pill, Qt::AlignCenter, name);
            }));
    }
    if (shown.info)
        painter.drawPixmap(box.info.topLeft(),
                           roundButton(box.info.size(), ratio, QColor(255, 255, 255, 220),
                                       kInfoGlyph, kTitleBar, 0));
    if (shown.update) {
        // The label is in the key, so a change of language draws a new pixmap.
        const QString label = S::current().button__update();
        painter.drawPixmap(
            box.update.topLeft(),
            piece(u"tile.update|" + label, box.update.size(), ratio,
                  [&](QPainter& into, const QRect& pill) {
                      into.setPen(Qt::NoPen);
                      into.setBrush(kUpdateRed);
                      into.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
                      // The glyph sits in a square at the pill's left; the label is centred in
                      // what is left.
                      const QRect icon(pill.left() + 4, pill.top(), pill.height(), pill.height());
                      drawGlyph(into, icon.adjusted(3, 3, -3, -3), kUpdateGlyph, Qt::white);
                      into.setPen(Qt::white);
                      into.setFont(textFont(pill.height() / 2, true));
                      into.drawText(pill.adjusted(icon.width(), 0, -4, 0), Qt::AlignCenter, label);
                  }));
    }
    if (shown.favorite)
        painter.drawPixmap(box.favorite.topLeft(),
                           roundButton(box.favorite.size(), ratio, QColor(255, 255, 255, 220),
                                       tile.game.isFavorite ? kHeartGlyph : kHeartOutline,
                                       kUpdateRed, 3));
    if (shown.remove) {
        const QPixmap disc =
            piece(QStringLiteral("tile.remove"), box.remove.size(), ratio,
                  [&](QPainter& into, const QRect& r) {
                      into.setPen(Qt::NoPen);
                      into.setBrush(Qt::black);
                      into.drawEllipse(r);
                      into.drawPixmap(r.adjusted(3, 3, -3, -3),
                                      IconFont::closeCross(r.height() - 6, ratio, Qt::white));
                  });
        painter.drawPixmap(box.remove.topLeft(), disc);
    }
    // The upgrade text is not a button: elementAt has no element for it.
    if (shown.upgrade)
        drawText(painter, box.centre, S::current().text__upgrade_plan(),
                 textFont(box.centre.height() / 3, true), Qt::white);
    if (shown.download)
        painter.drawPixmap(
            box.download.topLeft(),
            roundButton(box.download.size(), ratio, Qt::white, kDownloadGlyph, kTitleBar, 5));
    // Drawn last, so the block lies over the picture and the buttons.
    if (shown.progress)
        paintProgress(painter, box, tile, shown);
    painter.restore();
}

void GameTilePainter::paintProgress(QPainter& painter, const Layout& box,
                                    const GameListModel::Tile& tile, const Visibility& shown) {
    // visibility shows progress only when there is some; the check keeps the dereference below
    // guarded.
    if (!tile.progress)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const GameDownloadProgress& progress = *tile.progress;
    const S& s = S::current();
    // A darker ground keeps the small texts legible on any picture.
    const QRect& ground = box.progressGround;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 120));
    painter.drawRoundedRect(ground, 8, 8);
    painter.setPen(Qt::white);
    painter.setFont(textFont(box.progressState.height() * 3 / 5, true));
    painter.drawText(box.progressState, Qt::AlignCenter,
                     tile.updating ? s.text__updating() : s.text__downloading());
    painter.setFont(textFont(box.progressLabel.height() / 2));
    painter.drawText(box.progressLabel, Qt::AlignCenter,
                     tile.updating ? progress.updateProgressLabel()
                                   : progress.downloadProgressLabel());
    // Without the cross the bar takes the whole width.
    const QRect bar =
        shown.cancel
            ? box.progressBar
            : box.progressBar.adjusted(0, 0, box.progressRate.right() - box.progressBar.right(), 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawRoundedRect(bar, bar.height() / 2.0, bar.height() / 2.0);
    painter.setBrush(Qt::white);
    // The filled part is the bar's width times the ratio: 0.25 of a 240 bar is 60.
    if (const std::optional<double> ratio = progress.progressRatio()) {
        painter.drawRoundedRect(
            QRect(bar.topLeft(), QSize(int(bar.width() * *ratio), bar.height())),
            bar.height() / 2.0, bar.height() / 2.0);
    } else {
        // Length unknown: a quarter of the bar goes to and fro, moved on by each refresh.
        const int segment = bar.width() / 4;
        const int cycleMs = 4000;
        const double position =
            double(QTime::currentTime().msecsSinceStartOfDay() % cycleMs) / double(cycleMs);
        const double phase = 1.0 - std::abs(2.0 * position - 1.0);
        const int left = bar.left() + int((bar.width() - segment) * phase);
        painter.drawRoundedRect(QRect(left, bar.top(), segment, bar.height()), bar.height() / 2.0,
                                bar.height() / 2.0);
    }
    if (shown.cancel) {
        painter.setBrush(QColor(255, 255, 255, 220));
        painter.drawEllipse(box.cancel);
        // The cross is inset by a quarter of the button, at least 3 pixels.
        const int inset = std::max(3, box.cancel.height() / 4);
        painter.drawPixmap(box.cancel.adjusted(inset, inset, -inset, -inset),
                           IconFont::closeCross(box.cancel.height() - 2 * inset,
                                                painter.device()->devicePixelRatioF(), kTitleBar));
    }
    const QString rate = progress.rateLabel();
    // No rate, no line.
    if (!rate.isEmpty()) {
        painter.setPen(QColor(255, 255, 255, 220));
        painter.setFont(textFont(box.progressRate.height() * 3 / 4));
        // Cut on each paint, unlike the cached texts, since the rate changes.
        painter.drawText(
            box.progressRate, Qt::AlignCenter,
            painter.fontMetrics().elidedText(rate, Qt::ElideRight, box.progressRate.width()));
    }
    painter.restore();
}

GameTilePainter::Element GameTilePainter::elementAt(const QPoint& point, int width,
                                                    const GameListModel::Tile& tile,
                                                    const Options& options) {
    const Layout box = layout(width);
    const Visibility shown = visibility(tile, options);
    // The first element in this order that is shown and contains the point wins.
    if (shown.info && box.info.contains(point))
        return Element::Info;
    if (shown.favorite && box.favorite.contains(point))
        return Element::Favorite;
    if (shown.remove && box.remove.contains(point))
        return Element::Delete;
    if (shown.update && box.update.contains(point))
        return Element::Update;
    if (shown.download && box.download.contains(point))
        return Element::Download;
    // A little larger than drawn: a small target on a tile that may be pressed by a shaky hand.
    if (shown.cancel && box.cancel.adjusted(-4, -4, 4, 4).contains(point))
        return Element::Cancel;
    // Any other point on the tile is the tile itself; points outside it, such as the gaps between
    // tiles, are None.
    if (box.image.united(box.title).contains(point))
        return Element::Tile;
    return Element::None;
}
