/*
 * Paints a pill-shaped button in layers: a shadow, a gradient ring, the face, a focus outline and
 * the bold label.
 */
#include "view/component/game/launch_button.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kRingStart(0xFF, 0xC4, 0x44);
const QColor kRingEnd(0x74, 0xE9, 0x4B);
constexpr qreal kRing = 2.0;
} // namespace

LaunchButton::LaunchButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
}

QSize LaunchButton::sizeHint() const {
    return {240, 52};
}

void LaunchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bottom inset is 2 rather than 1, leaving room for the shadow shifted 1.5 down; at the
    // 240×52 hint, outer is 49 tall with radius 24.5.
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -2);
    const qreal radius = outer.height() / 2;

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawRoundedRect(outer.translated(0, 1.5), radius, radius);

    QLinearGradient ring(outer.topLeft(), outer.bottomRight());
    ring.setColorAt(0, kRingStart);
    ring.setColorAt(1, kRingEnd);
    painter.setBrush(ring);
    painter.drawRoundedRect(outer, radius, radius);

    // Insetting by the ring width leaves the gradient showing as a border; a 49-tall outer gives a
    // 45-tall face.
    const QRectF face = outer.adjusted(kRing, kRing, -kRing, -kRing);
    QColor faceColor = isEnabled() ? QColor(Qt::white) : QColor(0xBD, 0xBD, 0xBD);
    // The pressed shade applies only while enabled, so a disabled button stays grey.
    if (isEnabled() && isDown())
        faceColor = QColor(0xF0, 0xF0, 0xF0);
    painter.setBrush(faceColor);
    painter.drawRoundedRect(face, face.height() / 2, face.height() / 2);

    if (hasFocus()) {
        painter.setPen(QPen(QColor(0x12, 0x9c, 0x9a), 1.5, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Shrinking both the rectangle and the radius by 3 keeps the dotted outline concentric
        // with the face.
        painter.drawRoundedRect(face.adjusted(3, 3, -3, -3), face.height() / 2 - 3,
                                face.height() / 2 - 3);
    }
    QFont labelFont = font();
    // For a 45-tall face this gives 17 px (45 × 0.38 truncated); small buttons never go below 12
    // px.
    labelFont.setPixelSize(qMax(12, int(face.height() * 0.38)));
    labelFont.setBold(true);
    painter.setFont(labelFont);
    painter.setPen(Qt::black);
    painter.drawText(face, Qt::AlignCenter, text());
}
