/*
 * Shows a GameCriteriaListModel as fixed-size tiles in a wrapping icon-mode list view, painted by
 * a private delegate. The delegate takes the model and tileSize from the grid. It splits each tile
 * with layout(width), the same split that iconRect uses, so the areas repainted match the areas
 * drawn. resizeEvent derives the tile size from the view's width. Both the model's iconsChanged
 * and the image cache's imageReady end in repaintIcons, which invalidates only the visible icon
 * boxes. A click, Enter or Space emits chosen with the tile's criterion id.
 */
#include "view/component/game/game_criteria_grid.h"

#include "data/json_cache_manager.h"
#include "support/async.h"
#include "view/component/game/game_criteria_list_model.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {
constexpr QColor kTileGround(0xf2, 0xf4, 0xf4);
constexpr QColor kLabelColor(0x21, 0x21, 0x21);
constexpr QColor kBadgeColor(0x43, 0xa0, 0x47);
constexpr QColor kFocusColor(0x1E, 0x88, 0xE5);
// Black at alpha 12, laid over the tile ground, darkens a hovered tile only slightly.
constexpr QColor kHoverColor(0, 0, 0, 12);
constexpr int kRadius = 8;

// Half the label's height, but never under 8: a 26 px label gets a 13 px font, a 12 px label gets
// 8.
QFont labelFont(const QFont& base, int height) {
    QFont font = base;
    font.setPixelSize(std::max(8, height / 2));
    font.setWeight(QFont::DemiBold);
    return font;
}

// The icon of `url` scaled into `box` (logical pixels) for the painter's device.
JsonCacheManager::Lookup iconFor(const QString& url, QSize box, qreal ratio) {
    // The box is asked for in device pixels. For example, a 160×90 box at ratio 2 requests
    // 320×180, so the image stays sharp on high-density screens.
    return JsonCacheManager::instance().request(QUrl(url), box * ratio, Qt::KeepAspectRatio);
}

// Holds the grid, its parent, to read the model and the current tile size on each paint.
class CriteriaTileDelegate : public QStyledItemDelegate {
public:
    explicit CriteriaTileDelegate(GameCriteriaGrid* grid)
        : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const GameCriteriaListModel* model = grid_->criteriaModel();
        const int row = index.row();
        // The cell is tileSize plus kGap on each axis. Offsetting by half the gap centres the
        // tile, so neighbouring tiles end up kGap apart.
        const QRect tile(option.rect.topLeft() +
                             QPoint(GameCriteriaGrid::kGap / 2, GameCriteriaGrid::kGap / 2),
                         grid_->tileSize());
        // The same layout that iconRect uses, so the areas repainted on a tick cover exactly what
        // is drawn here.
        const GameCriteriaGrid::Layout parts = GameCriteriaGrid::layout(tile.width());
        const qreal ratio = painter->device()->devicePixelRatioF();
        // Save and restore bracket the translation, pens and hints, so the next item's painting
        // starts from the view's own painter state.
        painter->save();
        painter->translate(tile.topLeft());
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect whole(QPoint(0, 0), tile.size());
        painter->setPen(Qt::NoPen);
        painter->setBrush(kTileGround);
        painter->drawRoundedRect(whole, kRadius, kRadius);
        if (option.state & QStyle::State_MouseOver) {
            painter->setBrush(kHoverColor);
            painter->drawRoundedRect(whole, kRadius, kRadius);
        }

        // The icon shown now; the criterion's other icon is fetched beside it, so it is at hand
        // when the clock turns to it.
        const std::optional<QString> shown = model->iconUrl(row);
        // Every URL is requested, which lets the cache fetch the criterion's other icon. Only the
        // shown one is drawn, and only once it is Ready and non-null. With no shown URL nothing is
        // drawn, because every URL differs from nullopt.
        for (const QString& url : model->iconUrls(row)) {
            const JsonCacheManager::Lookup icon = iconFor(url, parts.icon.size(), ratio);
            if (url != shown || icon.status != JsonCacheManager::Lookup::Status::Ready ||
                icon.image.isNull())
                continue;
            // The device-pixel image is brought back to logical size, fitted to the box with its
            // aspect ratio kept, then centred. For example, a 320×320 image at ratio 2 becomes
            // 160×160 and fits a 160×90 box as 90×90.
            QSizeF size = QSizeF(icon.image.size()) / ratio;
            size = size.scaled(QSizeF(parts.icon.size()), Qt::KeepAspectRatio);
            QRectF target(QPointF(0, 0), size);
            target.moveCenter(QRectF(parts.icon).center());
            painter->drawImage(target, icon.image);
        }

        painter->setBrush(kLabelColor);
        painter->drawRoundedRect(parts.label, kRadius / 2, kRadius / 2);
        painter->setPen(Qt::white);
        painter->setFont(labelFont(option.font, parts.label.height()));
        // 6 px of padding on each side; names too long for that width are cut at the right with an
        // ellipsis.
        const QRect text = parts.label.adjusted(6, 0, -6, 0);
        painter->drawText(text, Qt::AlignCenter,
                          painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                            Qt::ElideRight, text.width()));

        if (index.data(GameCriteriaListModel::SelectedRole).toBool()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(kBadgeColor);
            painter->drawEllipse(parts.badge);
            // The stroke is an eighth of the badge's width, at least 2: a 26 px badge gives 3.25.
            QPen check(Qt::white, std::max(2.0, parts.badge.width() / 8.0), Qt::SolidLine,
                       Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(check);
            painter->setBrush(Qt::NoBrush);
            const QRectF b = parts.badge;
            // The check's points are fractions of the badge, so the mark scales with the tile.
            const QPointF points[] = {
                {b.left() + b.width() * 0.28, b.top() + b.height() * 0.52},
                {b.left() + b.width() * 0.44, b.top() + b.height() * 0.68},
                {b.left() + b.width() * 0.73, b.top() + b.height() * 0.36},
            };
            painter->drawPolyline(points, 3);
        }
        // The ring shows only while the grid itself has focus. It is inset by half its 3 px pen so
        // it stays inside the rounded tile.
        if ((option.state & QStyle::State_HasFocus) && grid_->hasFocus()) {
            painter->setPen(QPen(kFocusColor, 3));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(whole).adjusted(1.5, 1.5, -1.5, -1.5), kRadius,
                                     kRadius);
        }
        painter->restore();
    }

    // Matches the gridSize set in updateGeometryOfTiles, so the view's layout and the delegate
    // agree on cell size.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return grid_->tileSize() + QSize(GameCriteriaGrid::kGap, GameCriteriaGrid::kGap);
    }

private:
    GameCriteriaGrid* grid_;
};
} // namespace

GameCriteriaGrid::GameCriteriaGrid(GameCriteriaListModel* model, QWidget* parent)
    : QListView(parent), model_(model) {
    setObjectName(QStringLiteral("criteriaGrid"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    // With uniform sizes the view asks the delegate for a single size hint rather than one per
    // row.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The tiles' width is computed to fit the view, so horizontal scrolling is never needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setItemDelegate(new CriteriaTileDelegate(this));
    setModel(model_);
    // A tick's changed rows go straight to the icon-only repaint.
    connect(model_, &GameCriteriaListModel::iconsChanged, this, &GameCriteriaGrid::repaintIcons);
    // The cache is shared by everything that loads images, so each arrival is checked against this
    // model's rows.
    connect(&JsonCacheManager::instance(), &JsonCacheManager::imageReady, this,
            &GameCriteriaGrid::imageArrived);
    connect(this, &QAbstractItemView::clicked, this, &GameCriteriaGrid::choose);
    // The keyboard starts on the first tile.
    const auto startAtFirst = [this] {
        if (!currentIndex().isValid() && model_->rowCount() > 0)
            setCurrentIndex(model_->index(0, 0));
    };
    // A reset or an insert sets a current tile only when there is none, so a tile already current
    // is not moved.
    connect(model_, &QAbstractItemModel::modelReset, this, startAtFirst);
    connect(model_, &QAbstractItemModel::rowsInserted, this, startAtFirst);
    // Also at construction, since the model may already hold rows.
    startAtFirst();
}

// For width 160: height 120 and an icon box of 160×90. The gap is max(2, 4) = 4. The label is at y
// 90, 152 wide and 120−90−4 = 26 high. The badge is max(16, 26) = 26 px square at x 130, y 4.
GameCriteriaGrid::Layout GameCriteriaGrid::layout(int width) {
    const int height = width * 3 / 4;
    Layout parts;
    parts.icon = QRect(0, 0, width, width * 9 / 16);
    const int gap = std::max(2, width / 40);
    parts.label = QRect(gap, parts.icon.bottom() + 1, width - 2 * gap,
                        std::max(1, height - parts.icon.height() - gap));
    const int badge = std::max(16, width / 6);
    parts.badge = QRect(width - badge - gap, gap, badge, badge);
    return parts;
}

// visualRect is in viewport coordinates and empty for an index with no cell, such as a row outside
// the model; such rows give an empty rect.
QRect GameCriteriaGrid::tileRect(int row) const {
    const QRect cell = visualRect(model_->index(row, 0));
    if (!cell.isValid())
        return {};
    // Uses tileSize_ rather than the cell, matching the delegate's offset and size.
    return QRect(cell.topLeft() + QPoint(kGap / 2, kGap / 2), tileSize_);
}

QRect GameCriteriaGrid::iconRect(int row) const {
    const QRect tile = tileRect(row);
    if (!tile.isValid())
        return {};
    return layout(tile.width()).icon.translated(tile.topLeft());
}

// An empty rect never intersects the viewport, so rows without a cell are skipped along with those
// scrolled out of view.
void GameCriteriaGrid::repaintIcons(const QList<int>& rows) {
    // Only the icon boxes: the tiles' names and badges, and the dialog around them, stay as they
    // are on a tick.
    const QRect visible = viewport()->rect();
    for (const int row : rows) {
        const QRect icon = iconRect(row);
        if (icon.intersects(visible))
            viewport()->update(icon);
    }
}

// Compares both the string and the parsed URL, since the cache's QUrl may not print back exactly
// as the model's string. Only rows whose shown icon arrived are repainted; the fetched other icon
// waits for its tick.
void GameCriteriaGrid::imageArrived(const QUrl& url) {
    const QString arrived = url.toString();
    QList<int> rows;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const std::optional<QString> shown = model_->iconUrl(row);
        if (shown && (*shown == arrived || QUrl(*shown) == url))
            rows.append(row);
    }
    repaintIcons(rows);
}

void GameCriteriaGrid::choose(const QModelIndex& index) {
    if (!index.isValid())
        return;
    emit chosen(index.data(GameCriteriaListModel::CriteriaIdRole).toLongLong());
}

// The base class runs first, so the view is resized before the tile geometry is worked out from
// its new width.
void GameCriteriaGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    updateGeometryOfTiles();
}

// For a 700 px view with a 16 px scroll bar: 683 px wide, 683/4 − 12 = 158. That gives 158×118
// tiles in 170×130 cells; four cells take 680 px, under 683. Tiles are at least 40 wide.
void GameCriteriaGrid::updateGeometryOfTiles() {
    // Room for the scroll bar is kept whether it shows or not, so its coming and going does not
    // change the tiles' size (and with it whether it is needed); Qt's icon layout keeps the same
    // room, and wraps a row that would reach its last pixel.
    const int scrollBar =
        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const int width = this->width() - scrollBar - 1;
    const int tileWidth = std::max(40, width / kColumns - kGap);
    const QSize size(tileWidth, tileWidth * 3 / 4);
    // Skips the relayout when nothing changed; the first call always sets gridSize, since it
    // starts invalid.
    if (size == tileSize_ && gridSize().isValid())
        return;
    tileSize_ = size;
    // The gap is already inside the grid size, so the view adds no spacing of its own.
    setSpacing(0);
    setGridSize(tileSize_ + QSize(kGap, kGap));
}

// Enter, Return and Space choose the current tile; every other key, the arrows included, goes to
// the list view.
void GameCriteriaGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space) &&
        currentIndex().isValid()) {
        event->accept();
        choose(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}
