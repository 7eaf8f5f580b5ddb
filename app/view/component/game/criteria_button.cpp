/*
 * A checkable, self-painted button for a criteria choice. It draws a dark fill with white text
 * when active and a grey outline otherwise. Hover, press and focus layers are drawn on top of that
 * shape.
 */
#include "view/component/game/criteria_button.h"

#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>

namespace {
constexpr QColor kActiveFill(0x21, 0x21, 0x21);
constexpr QColor kBorder(0x9e, 0x9e, 0x9e);
constexpr QColor kInactiveText(0x75, 0x75, 0x75);
constexpr QColor kHover(0, 0, 0, 14);
constexpr QColor kPressed(0, 0, 0, 30);
constexpr QColor kFocus(0x1E, 0x88, 0xE5);
} // namespace

CriteriaButton::CriteriaButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CriteriaButton::setActive(bool active) {
    // setActive changes the state without emitting toggled or clicked, so code that reflects a
    // state it was given does not trigger its own handlers again.
    if (active == isChecked())
        return;
    const QSignalBlocker blocker(this);
    setChecked(active);
}

void CriteriaButton::setTextPixelSize(int pixelSize) {
    QFont font = this->font();
    pixelSize = std::max(1, pixelSize);
    // An unchanged size skips setFont and updateGeometry, so the layout is not asked to recompute.
    if (font.pixelSize() == pixelSize)
        return;
    font.setPixelSize(pixelSize);
    setFont(font);
    updateGeometry();
}

QSize CriteriaButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A 16-pixel line height and 60 pixels of text give 92 x 32: the text plus a line height of
    // margin on each side, and two lines high.
    return {metrics.horizontalAdvance(text()) + 2 * metrics.height(), metrics.height() * 2};
}

QSize CriteriaButton::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    // The button can shrink to 32 x 16 for that line height; paintEvent then elides the text.
    return {metrics.height() * 2, metrics.height()};
}

void CriteriaButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Corners are at most 8 pixels, and at most half the height, so a short button becomes a pill.
    const qreal radius = std::min(box.height() / 2, 8.0);
    const bool active = isActive();
    painter.setPen(QPen(active ? kActiveFill : kBorder, 1));
    painter.setBrush(active ? QBrush(kActiveFill) : QBrush(Qt::NoBrush));
    // The extra half-pixel inset puts the 1-pixel border on whole pixels.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (isDown() || underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? kPressed : kHover);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(kFocus, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }
    painter.setPen(active ? QColor(Qt::white) : kInactiveText);
    painter.setFont(font());
    // Four pixels of side padding. Text that doesn't fit is cut with an ellipsis rather than
    // clipped.
    const QRect textBox = rect().adjusted(4, 0, -4, 0);
    painter.drawText(textBox, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}
