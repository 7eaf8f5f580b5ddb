/*
 * Paints a rounded dark bar of barWidth, centred horizontally and capped at the widget's width,
 * and places the white title and the required note on it within the horizontal inset. Its height
 * follows the title font, so setTextSize and setBarWidth both announce a new size and place the
 * labels again; the form column calls them on each change of its width.
 */
#include "view/component/profile/form_section.h"

#include "l10n/s.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {
constexpr QColor kBarColor(0x33, 0x3a, 0x3f);
constexpr int kVerticalPadding = 10;

QLabel* whiteLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}
} // namespace

FormSection::FormSection(const QString& title, double textSize, double radius, int horizontalInset,
                         int width, QWidget* parent)
    : QWidget(parent), textSize_(textSize), radius_(radius),
      horizontalInset_(std::max(0, horizontalInset)), barWidth_(std::max(0, width)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    title_ = whiteLabel(title, QStringLiteral("formSectionTitle"), this);
    // The note takes the current translation once, when the bar is built.
    required_ = whiteLabel(QStringLiteral("※") + S::current().label__required(),
                           QStringLiteral("formSectionRequired"), this);
    required_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Sets the font on both labels and places them before the first resize.
    setTextSize(textSize);
}

void FormSection::setBarWidth(int width) {
    width = std::max(0, width);
    if (width == barWidth_)
        return;
    barWidth_ = width;
    updateGeometry();
    relayout();
}

void FormSection::setTextSize(double textSize) {
    textSize_ = textSize;
    QFont font = title_->font();
    font.setPixelSize(std::max(1, qRound(textSize_)));
    title_->setFont(font);
    required_->setFont(font);
    updateGeometry();
    relayout();
}

int FormSection::barHeight() const {
    // One line of the title font plus 10 above and below: a font 19 high gives a bar 39 high.
    return title_->fontMetrics().height() + 2 * kVerticalPadding;
}

QRect FormSection::barRect() const {
    // A bar wider than the widget is cut down to the widget; any spare width is split evenly on
    // both sides.
    const int w = std::min(barWidth_, width());
    return {(width() - w) / 2, 0, w, barHeight()};
}

QSize FormSection::sizeHint() const {
    return {barWidth_, barHeight()};
}

QSize FormSection::minimumSizeHint() const {
    // A width of 0 lets the column squeeze the bar; only the height is fixed, by the font.
    return {0, barHeight()};
}

void FormSection::relayout() {
    const QRect bar = barRect();
    const QRect inner = bar.adjusted(horizontalInset_, 0, -horizontalInset_, 0);
    // The note keeps its preferred width unless the bar is narrower; the title gets whatever is
    // left to its left.
    const int requiredWidth = std::min(required_->sizeHint().width(), inner.width());
    required_->setGeometry(inner.right() + 1 - requiredWidth, inner.top(), requiredWidth,
                           inner.height());
    title_->setGeometry(inner.left(), inner.top(), std::max(0, inner.width() - requiredWidth),
                        inner.height());
    update();
}

void FormSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void FormSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBarColor);
    painter.drawRoundedRect(QRectF(barRect()), radius_, radius_);
}
