#include "view/component/tovalin_text_field.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
constexpr int kHintPixelSize = 12;
constexpr QColor kHintColor(0x9e, 0x9e, 0x9e);

// The focused outline is one pixel thicker; the padding gives that pixel back so the text does
// not move.
const QString kStyle =
    QStringLiteral("QLineEdit { background: white; color: #212121; border: 1px solid #9e9e9e;"
                   " border-radius: 6px; padding: 8px 10px; lineedit-password-character: 8226; }"
                   "QLineEdit:focus { border: 2px solid #757575; padding: 7px 9px; }");
} // namespace

TovalinTextField::TovalinTextField(TextBufferPtr buffer, const QString& hintText, bool obscure,
                                   QWidget* parent)
    : QLineEdit(parent), buffer_(buffer ? std::move(buffer) : makeTextBuffer()),
      hintText_(hintText) {
    setStyleSheet(kStyle);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    if (obscure)
        setEchoMode(QLineEdit::Password);
    if (!hintText_.isEmpty())
        setAccessibleDescription(hintText_);
    setText(buffer_->text());

    // Every change of the field's text reaches the buffer, however it was made: typing, pasting,
    // or assistive technology setting the text through the accessibility interface. Neither side
    // echoes the other back: both ignore a text equal to their own.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { buffer_->setText(text); });
    connect(buffer_.get(), &TextBuffer::textChanged, this, &TovalinTextField::showBufferText);
}

void TovalinTextField::showBufferText(const QString& text) {
    if (text == this->text())
        return;
    setText(text);
}

void TovalinTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || hintText_.isEmpty())
        return;

    // The hint is drawn here rather than as the placeholder: it has its own size, smaller than
    // the text being typed.
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    area = area.marginsRemoved(margins).adjusted(2, 0, -2, 0);

    QPainter painter(this);
    QFont font = this->font();
    font.setPixelSize(kHintPixelSize);
    painter.setFont(font);
    painter.setPen(kHintColor);
    const QString shown = painter.fontMetrics().elidedText(hintText_, Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
