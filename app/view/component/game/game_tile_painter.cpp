#include "view/component/game/game_tile_painter.h"

#include "l10n/s.h"
#include "view/component/icon_font.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kUpdateRed(0xEF, 0x40, 0x5A);
const QColor kTitleBar(0x33, 0x33, 0x33);
constexpr char32_t kInfoGlyph = 0xE88E;     // info
constexpr char32_t kUpdateGlyph = 0xE923;   // update
constexpr char32_t kHeartGlyph = 0xE87D;    // favorite
constexpr char32_t kHeartOutline = 0xE87E;  // favorite_border
constexpr char32_t kDownloadGlyph = 0xF090; // download

QString glyph(char32_t code) {
    return QString::fromUcs4(&code, 1);
}

void drawGlyph(QPainter& painter, const QRect& rect, char32_t code, const QColor& color) {
    painter.setFont(IconFont::font(int(rect.height() * 0.8)));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph(code));
}

// The application's text font: the painter may still hold the icon font.
QFont textFont(const QPainter&, int pixelSize, bool bold = false) {
    QFont font;
    font.setPixelSize(std::max(8, pixelSize));
    font.setBold(bold);
    return font;
}
} // namespace

GameTilePainter::Layout GameTilePainter::layout(int width) {
    Layout layout;
    const int imageHeight = width * 9 / 16;
    layout.image = QRect(0, 0, width, imageHeight);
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
    layout.sensor = QRect(margin, imageHeight - margin - button * 3 / 4, width / 2, button * 3 / 4);

    // Two lines and the bar across the middle three quarters, the smaller rate line below.
    // Raised a little, clear of the sensor label below it.
    const QRect block(width / 8, std::max(0, (imageHeight - centre * 3 / 2) / 2 - centre / 6),
                      width * 3 / 4, centre * 3 / 2);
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
    shown.update = options.update && tile.downloadStatus == GameDownloadStatus::NEEDED_TO_UPDATE &&
                   !tile.updating;
    shown.favorite = options.favorite;
    shown.remove = options.remove;
    shown.upgrade = options.download && !tile.open;
    shown.download = options.download && tile.open && notInstalled && !downloading;
    shown.progress = downloading;
    // The catalogue's tiles, which start downloads, also stop them.
    shown.cancel = downloading && options.download;
    return shown;
}

JsonCacheManager::Lookup GameTilePainter::picture(const Game& game, int width,
                                                  qreal devicePixelRatio, bool load) {
    if (!game.iconUrl || game.iconUrl->isEmpty())
        return {JsonCacheManager::Lookup::Status::None, {}};
    const QSize box = layout(width).image.size() * devicePixelRatio;
    // Covers the box and keeps its centre: every tile's image has the same shape.
    JsonCacheManager& cache = JsonCacheManager::instance();
    const QUrl url(*game.iconUrl);
    return load ? cache.request(url, box, Qt::KeepAspectRatioByExpanding)
                : cache.find(url, box, Qt::KeepAspectRatioByExpanding);
}

void GameTilePainter::paint(QPainter& painter, const QRect& rect, const GameListModel::Tile& tile,
                            const Options& options, const JsonCacheManager::Lookup& picture) {
    if (!tile.game)
        return;
    const Layout box = layout(rect.width());
    const Visibility shown = visibility(tile, options);
    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(box.image.united(box.title)), 8, 8);
    painter.setClipPath(rounded);
    if (picture.status == JsonCacheManager::Lookup::Status::Ready && !picture.image.isNull()) {
        painter.drawImage(box.image, picture.image);
    } else if (picture.status == JsonCacheManager::Lookup::Status::Loading) {
        painter.fillRect(box.image, QColor(0xBD, 0xBD, 0xBD));
    } else {
        painter.fillRect(box.image, QColor(0xBD, 0xBD, 0xBD));
        painter.setPen(Qt::white);
        painter.setFont(textFont(painter, box.image.height() / 8, true));
        painter.drawText(box.image, Qt::AlignCenter, QStringLiteral("NO IMAGE"));
    }
    painter.fillRect(box.title, kTitleBar);
    painter.setPen(Qt::white);
    painter.setFont(textFont(painter, box.title.height() * 2 / 5));
    painter.drawText(
        box.title.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(tile.game->name, Qt::ElideRight, box.title.width() - 16));
    if (shown.dim)
        painter.fillRect(box.image, QColor(0, 0, 0, 110));
    painter.setClipping(false);

    if (shown.sensor) {
        const QString name =
            tile.game->sensors.isEmpty() ? QString() : tile.game->sensors.first().name();
        painter.setFont(textFont(painter, box.sensor.height() * 3 / 5));
        const int textWidth = painter.fontMetrics().horizontalAdvance(name) + 16;
        const QRect pill(box.sensor.topLeft(),
                         QSize(std::min(textWidth, box.sensor.width()), box.sensor.height()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        painter.setPen(kTitleBar);
        painter.drawText(pill, Qt::AlignCenter, name);
    }
    if (shown.info) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 220));
        painter.drawEllipse(box.info);
        drawGlyph(painter, box.info, kInfoGlyph, kTitleBar);
    }
    if (shown.update) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kUpdateRed);
        painter.drawRoundedRect(box.update, box.update.height() / 2.0, box.update.height() / 2.0);
        const QRect icon(box.update.left() + 4, box.update.top(), box.update.height(),
                         box.update.height());
        drawGlyph(painter, icon.adjusted(3, 3, -3, -3), kUpdateGlyph, Qt::white);
        painter.setPen(Qt::white);
        painter.setFont(textFont(painter, box.update.height() / 2, true));
        painter.drawText(box.update.adjusted(icon.width(), 0, -4, 0), Qt::AlignCenter,
                         S::current().button__update());
    }
    if (shown.favorite) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 220));
        painter.drawEllipse(box.favorite);
        drawGlyph(painter, box.favorite.adjusted(3, 3, -3, -3),
                  tile.game->isFavorite ? kHeartGlyph : kHeartOutline, kUpdateRed);
    }
    if (shown.remove) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(box.remove);
        painter.drawPixmap(box.remove.adjusted(3, 3, -3, -3),
                           IconFont::closeCross(box.remove.height() - 6,
                                                painter.device()->devicePixelRatioF(), Qt::white));
    }
    if (shown.upgrade) {
        painter.setPen(Qt::white);
        painter.setFont(textFont(painter, box.centre.height() / 3, true));
        painter.drawText(box.centre, Qt::AlignCenter, S::current().text__upgrade_plan());
    }
    if (shown.download) {
        const int size = box.centre.height();
        const QRect button(box.centre.center().x() - size / 2, box.centre.top(), size, size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(button);
        drawGlyph(painter, button.adjusted(5, 5, -5, -5), kDownloadGlyph, kTitleBar);
    }
    if (shown.progress) {
        const GameDownloadProgress& progress = *tile.progress;
        const S& s = S::current();
        // A darker ground keeps the small texts legible on any picture.
        const QRect ground = box.progressState.united(box.progressRate).adjusted(-6, -2, 6, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 120));
        painter.drawRoundedRect(ground, 8, 8);
        painter.setPen(Qt::white);
        painter.setFont(textFont(painter, box.progressState.height() * 3 / 5, true));
        painter.drawText(box.progressState, Qt::AlignCenter,
                         tile.updating ? s.text__updating() : s.text__downloading());
        painter.setFont(textFont(painter, box.progressLabel.height() / 2));
        painter.drawText(box.progressLabel, Qt::AlignCenter,
                         tile.updating ? progress.updateProgressLabel()
                                       : progress.downloadProgressLabel());
        // Without the cross the bar takes the whole width.
        const QRect bar = shown.cancel
                              ? box.progressBar
                              : box.progressBar.adjusted(
                                    0, 0, box.progressRate.right() - box.progressBar.right(), 0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.drawRoundedRect(bar, bar.height() / 2.0, bar.height() / 2.0);
        const double ratio = std::clamp(progress.progressRatio(), 0.0, 1.0);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRect(bar.topLeft(), QSize(int(bar.width() * ratio), bar.height())),
                                bar.height() / 2.0, bar.height() / 2.0);
        if (shown.cancel) {
            painter.setBrush(QColor(255, 255, 255, 220));
            painter.drawEllipse(box.cancel);
            const int inset = std::max(3, box.cancel.height() / 4);
            painter.drawPixmap(box.cancel.adjusted(inset, inset, -inset, -inset),
                               IconFont::closeCross(box.cancel.height() - 2 * inset,
                                                    painter.device()->devicePixelRatioF(),
                                                    kTitleBar));
        }
        const QString rate = progress.rateLabel();
        if (!rate.isEmpty()) {
            painter.setPen(QColor(255, 255, 255, 220));
            painter.setFont(textFont(painter, box.progressRate.height() * 3 / 4));
            painter.drawText(
                box.progressRate, Qt::AlignCenter,
                painter.fontMetrics().elidedText(rate, Qt::ElideRight, box.progressRate.width()));
        }
    }
    painter.restore();
}

GameTilePainter::Element GameTilePainter::elementAt(const QPoint& point, int width,
                                                    const GameListModel::Tile& tile,
                                                    const Options& options) {
    const Layout box = layout(width);
    const Visibility shown = visibility(tile, options);
    if (shown.info && box.info.contains(point))
        return Element::Info;
    if (shown.favorite && box.favorite.contains(point))
        return Element::Favorite;
    if (shown.remove && box.remove.contains(point))
        return Element::Delete;
    if (shown.update && box.update.contains(point))
        return Element::Update;
    if (shown.download) {
        const int size = box.centre.height();
        const QRect button(box.centre.center().x() - size / 2, box.centre.top(), size, size);
        if (button.contains(point))
            return Element::Download;
    }
    // A little larger than drawn: a small target on a tile that may be pressed by a shaky hand.
    if (shown.cancel && box.cancel.adjusted(-4, -4, 4, 4).contains(point))
        return Element::Cancel;
    if (box.image.united(box.title).contains(point))
        return Element::Tile;
    return Element::None;
}
