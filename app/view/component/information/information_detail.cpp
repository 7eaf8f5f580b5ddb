#include "view/component/information/information_detail.h"

#include <QLabel>

namespace {
constexpr int kTextPixelSize = 17;
constexpr int kMargin = 28;
constexpr QColor kTextColor(0x21, 0x2b, 0x2b);
} // namespace

InformationDetail::InformationDetail(const QString& title, const QString& text, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("informationDetail"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keyboard scrolls the text once the dialog has put the focus here.
    setFocusPolicy(Qt::StrongFocus);

    label_ = new QLabel;
    label_->setObjectName(QStringLiteral("informationDetailText"));
    // The service's text is shown as written: a "<b>" stays four characters, an address is no link.
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setOpenExternalLinks(false);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin);
    QFont font = label_->font();
    font.setPixelSize(kTextPixelSize);
    label_->setFont(font);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, kTextColor);
    palette.setColor(QPalette::Window, Qt::white);
    label_->setPalette(palette);
    label_->setText(text);
    setWidget(label_);

    QPalette areaPalette = this->palette();
    areaPalette.setColor(QPalette::Window, Qt::white);
    setPalette(areaPalette);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(title);
}
