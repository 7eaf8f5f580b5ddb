/*
 * Paints back to front in one pass: barrier, shadow, panel, then divider.
 */
#include "view/component/modal_panel.h"

#include <QCoreApplication>
#include <QPainter>

namespace {
constexpr int kShadowSpread = 14;
constexpr int kShadowOffsetY = 4;
} // namespace

void ModalPanel::paint(QPainter& painter, const QRectF& area, const QColor& barrier,
                       const QRectF& panel, std::optional<qreal> dividerY) {
    painter.fillRect(area, barrier);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The shadow is 14 translucent rounded rects, from 14 px outside the panel down to 1, each
    // shifted 4 px down; their alpha adds up where they overlap, so it is darkest near the panel's
    // edge.
    for (int spread = kShadowSpread; spread > 0; --spread) {
        painter.setBrush(QColor(0, 0, 0, 4));
        painter.drawRoundedRect(
            panel.adjusted(-spread, -spread + kShadowOffsetY, spread, spread + kShadowOffsetY),
            kCornerRadius + spread, kCornerRadius + spread);
    }
    painter.setBrush(kPanelColor);
    painter.drawRoundedRect(panel, kCornerRadius, kCornerRadius);
    // The divider spans the panel's full width at the caller's y.
    if (dividerY) {
        painter.setPen(QPen(kDividerColor, 1));
        painter.drawLine(QPointF(panel.left(), *dividerY), QPointF(panel.right(), *dividerY));
    }
}

QString ModalPanel::closeText() {
    return QCoreApplication::translate("QPlatformTheme", "Close");
}
