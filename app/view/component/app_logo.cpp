/*
 * Draws the shipped logo at a set width, centred vertically, with its height derived from the
 * picture's aspect. The source pixmap is decoded once into a function-local static. paintEvent
 * keeps a copy scaled for the device pixel ratio in scaled_, and setLogoWidth drops that copy and
 * asks for new geometry.
 */
#include "view/component/app_logo.h"

#include "l10n/s.h"
#include "support/asset_images.h"

#include <QEvent>
#include <QPainter>

AppLogo::AppLogo(int logoWidth, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appLogo"));
    setAccessibleName(S::current().label__logo());
    setAttribute(Qt::WA_TranslucentBackground);
    setLogoWidth(logoWidth);
}

void AppLogo::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setAccessibleName(S::current().label__logo());
}

namespace {
QString logoAsset() {
    return QStringLiteral("images/logo.png");
}
} // namespace

const QPixmap& AppLogo::source() {
    // Read once per process; every logo of every screen shares it.
    static const QPixmap pixmap = QPixmap::fromImage(AssetImages::take(logoAsset()));
    return pixmap;
}

void AppLogo::preload() {
    AssetImages::preload(logoAsset());
}

int AppLogo::heightForLogoWidth(int logoWidth) const {
    const QPixmap& pixmap = source();
    if (pixmap.isNull() || pixmap.width() == 0)
        return 0;
    // For example, a 400 x 100 picture at width 200 gives a height of 50.
    return qRound(qreal(logoWidth) * pixmap.height() / pixmap.width());
}

void AppLogo::setLogoWidth(int logoWidth) {
    logoWidth = std::max(0, logoWidth);
    // Negative widths become 0 first; an unchanged width leaves the cache and geometry alone.
    if (logoWidth == logoWidth_)
        return;
    logoWidth_ = logoWidth;
    scaled_ = QPixmap();
    updateGeometry();
    update();
}

QSize AppLogo::sizeHint() const {
    return {logoWidth_, heightForLogoWidth(logoWidth_)};
}

void AppLogo::paintEvent(QPaintEvent*) {
    const QPixmap& pixmap = source();
    if (pixmap.isNull() || logoWidth_ <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    // At ratio 2, a 200-wide logo is scaled to 400 device pixels, then marked with that ratio so
    // it paints 200 wide.
    const QSize target(qRound(logoWidth_ * ratio), qRound(heightForLogoWidth(logoWidth_) * ratio));
    // The cached copy is made again only when the target size differs, which covers both a new
    // width and a new pixel ratio.
    if (scaled_.isNull() || scaled_.size() != target) {
        scaled_ = pixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    const QSizeF shown = scaled_.deviceIndependentSize();
    painter.drawPixmap(QPointF(0, (height() - shown.height()) / 2.0), scaled_);
}
