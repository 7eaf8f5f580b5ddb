/*
 * Draws a header button: a white rounded box holding the shared no-user picture, a drop-down arrow
 * to its right, and a ring while it has keyboard focus. Clicking it toggles the menu bar through
 * the provider's notifier, so the widget keeps no state of its own. The picture is a single
 * process-wide pixmap; preloadNoUserPicture asks AssetImages to preload the same asset at the same
 * width.
 */
#include "view/component/profile_image.h"

#include "l10n/s.h"
#include "providers.h"
#include "support/asset_images.h"
#include "view/component/my_app_bar.h"
#include "view/notifier/menu_bar_state_notifier.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPictureWidth = 24;
constexpr int kBoxPadding = 4;
constexpr int kArrowSize = 24;
// Drawn from MyAppBar's icon font when that font has it; otherwise paintEvent draws a small filled
// triangle in its place.
constexpr char32_t kArrowGlyph = 0xE5C5;
// Twice the shown width stays sharp on high-density screens.
constexpr int kDecodedPictureWidth = kPictureWidth * 2;

QString noUserAsset() {
    return QStringLiteral("images/icon_no_user.png");
}
} // namespace

ProfileImage::ProfileImage(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("profileMenuButton"));
    setAccessibleName(S::current().label__account_menu());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this,
            [] { Providers::instance().menuBarStateNotifier().toggleMenuBar(); });
}

const QPixmap& ProfileImage::noUserPicture() {
    // A function-local static, so the asset is decoded and converted once, on the first call, and
    // every later paint reuses the same pixmap.
    static const QPixmap picture =
        QPixmap::fromImage(AssetImages::take(noUserAsset(), kDecodedPictureWidth));
    return picture;
}

void ProfileImage::preloadNoUserPicture() {
    AssetImages::preload(noUserAsset(), kDecodedPictureWidth);
}

QSize ProfileImage::sizeHint() const {
    // The box is 24 for the picture plus 4 padding on each side, so 32 square; the arrow adds 24
    // in width, giving 56 by 32.
    const int box = kPictureWidth + 2 * kBoxPadding;
    return {box + kArrowSize, box};
}

void ProfileImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int box = kPictureWidth + 2 * kBoxPadding;
    const QRectF boxRect(0, (height() - box) / 2.0, box, box);
    QPainterPath path;
    path.addRoundedRect(boxRect, 6, 6);
    painter.fillPath(path, Qt::white);
    const QPixmap& picture = noUserPicture();
    if (!picture.isNull()) {
        // Keeps the picture's aspect ratio at a width of 24: a 48 by 36 image is drawn 18 high,
        // centred on the box's middle.
        const qreal pictureHeight = qreal(kPictureWidth) * picture.height() / picture.width();
        painter.drawPixmap(QRectF(kBoxPadding, boxRect.center().y() - pictureHeight / 2.0,
                                  kPictureWidth, pictureHeight),
                           picture, picture.rect());
    }
    const QRect arrowRect(box, 0, width() - box, height());
    painter.setPen(Qt::white);
    const QFont font = MyAppBar::iconFont(kArrowSize);
    if (QFontMetrics(font).inFontUcs4(kArrowGlyph)) {
        painter.setFont(font);
        painter.drawText(arrowRect, Qt::AlignCenter, QString::fromUcs4(&kArrowGlyph, 1));
    } else {
        // The fallback triangle is 10 wide and 5 high, centred in the area right of the box.
        const QPointF c = QRectF(arrowRect).center();
        QPainterPath arrow;
        arrow.moveTo(c + QPointF(-5, -2.5));
        arrow.lineTo(c + QPointF(5, -2.5));
        arrow.lineTo(c + QPointF(0, 2.5));
        arrow.closeSubpath();
        painter.fillPath(arrow, Qt::white);
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0x12, 0x9c, 0x9a), 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by one pixel so the 2-pixel pen stays inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}
