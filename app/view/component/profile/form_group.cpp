/*
 * Lays out a row of inputs side by side. The constructor builds, for each input, a rich-text label
 * with a red star when required, a bordered box that adopts the control, and a plain-text error
 * label that is hidden without a message. arrange is the single place that measures and places
 * them. Called without applying, it serves heightForWidth, sizeHint and minimumSizeHint; with
 * applying, it runs on resize, on a margin change and on a layout request. The width between the
 * margins is split evenly, and all cells share the tallest label, box and error heights, so the
 * boxes line up.
 */
#include "view/component/profile/form_group.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>

#include <algorithm>

namespace profile {

namespace {
constexpr int kVerticalMargin = 16;
constexpr int kBoxGap = 8;
constexpr int kLabelGap = 4;
constexpr int kErrorGap = 8;
constexpr int kBoxPadding = 6;
constexpr int kBorder = 1;
constexpr int kMinimumWidth = 120;
constexpr double kTextShare = 0.016;

// The object name selects only the box in the style sheet, so its white background and border do
// not spread to the control inside; the border turns red with an error.
QString boxStyle(bool error) {
    return QStringLiteral("QFrame#%1 { background: white; border: %2px solid %3;"
                          " border-radius: 4px; }")
        .arg(QStringLiteral("formGroupBox"), QString::number(kBorder),
             error ? QStringLiteral("#d32f2f") : QStringLiteral("#616161"));
}
} // namespace

FormGroup::FormGroup(QList<FormGroupInput> inputs, int horizontalMargin, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)),
      horizontalMargin_(std::max(0, horizontalMargin)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets the parent layout ask heightForWidth, because wrapped labels and
    // errors grow taller as the row narrows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    for (qsizetype i = 0; i < inputs_.size(); ++i) {
        const FormGroupInput& input = inputs_.at(i);
        const QString suffix = QString::number(i);
        Cell cell;

        cell.label = new QLabel(this);
        cell.label->setObjectName(QStringLiteral("formGroupLabel_") + suffix);
        cell.label->setTextFormat(Qt::RichText);
        cell.label->setWordWrap(true);
        // The label is escaped before it goes into rich text, so markup characters in it show as
        // written.
        QString text = QStringLiteral("<b>") + input.label.toHtmlEscaped() + QStringLiteral("</b>");
        if (input.required)
            text += QStringLiteral("<b style=\"color:#d32f2f\">*</b>");
        cell.label->setText(text);
        cell.label->setAccessibleName(input.label);

        const bool hasError = input.errorMessage.has_value();
        cell.box = new QFrame(this);
        cell.box->setObjectName(QStringLiteral("formGroupBox"));
        cell.box->setAccessibleName(input.label);
        cell.box->setProperty("hasError", hasError);
        cell.box->setStyleSheet(boxStyle(hasError));
        // The box becomes the control's parent and owner; setParent hides a widget, so the control
        // is shown again.
        if (input.control) {
            input.control->setParent(cell.box);
            input.control->show();
            if (input.control->accessibleName().isEmpty())
                input.control->setAccessibleName(input.label);
        }

        cell.error = new QLabel(input.errorMessage.value_or(QString()), this);
        cell.error->setObjectName(QStringLiteral("formGroupError_") + suffix);
        cell.error->setTextFormat(Qt::PlainText);
        cell.error->setWordWrap(true);
        QPalette palette = cell.error->palette();
        palette.setColor(QPalette::WindowText, QColor(0xd3, 0x2f, 0x2f));
        cell.error->setPalette(palette);
        // Each input gets an error label so every cell has the same three parts; it is only
        // visible when there is a message.
        cell.error->setVisible(hasError);

        cells_.append(cell);
    }
}

void FormGroup::setHorizontalMargin(int margin) {
    margin = std::max(0, margin);
    if (margin == horizontalMargin_)
        return;
    horizontalMargin_ = margin;
    updateGeometry();
    arrange(width(), true);
}

QRect FormGroup::cellRect(int index) const {
    const int count = static_cast<int>(cells_.size());
    if (index < 0 || index >= count)
        return {};
    // The same split as arrange uses: at a width of 500 with margins of 25 and 3 inputs, the 450
    // in between gives cells from 25 to 175, 175 to 325 and 325 to 475.
    const int groupWidth = std::max(0, width() - 2 * horizontalMargin_);
    const int left = horizontalMargin_ + groupWidth * index / count;
    const int right = horizontalMargin_ + groupWidth * (index + 1) / count;
    return {left, 0, right - left, height()};
}

// Lays the cells out for `width` (when `apply`) and returns the height that needs.
int FormGroup::arrange(int width, bool apply) const {
    const int count = static_cast<int>(cells_.size());
    const int groupWidth = std::max(0, width - 2 * horizontalMargin_);
    // Every box after the first gives up 8, so neighbouring boxes keep a gap between them.
    const int shrink = kBoxGap * std::max(0, count - 1);

    QFont font = this->font();
    // Text size follows the row's inner width: 450 gives round(7.2) = 7 pixels, and it is never
    // less than 1.
    font.setPixelSize(std::max(1, qRound(groupWidth * kTextShare)));

    const auto columnLeft = [&](int i) { return horizontalMargin_ + groupWidth * i / count; };
    const auto boxWidth = [&](int i) {
        // Each box is its column less the shrink: with 3 inputs over 450, every column is 150 and
        // every box 150 - 16 = 134, with the gap on the right of each box.
        return std::max(0, columnLeft(i + 1) - columnLeft(i) - shrink);
    };

    int labelHeight = 0;
    int boxHeight = 0;
    int errorHeight = 0;
    for (int i = 0; i < count; ++i) {
        const Cell& cell = cells_.at(i);
        if (apply && cell.label->font() != font) {
            cell.label->setFont(font);
            cell.error->setFont(font);
        }
        const int w = boxWidth(i);
        // A throwaway label measures the wrapped height at the box width, so measuring changes
        // none of the real labels, as this const method must.
        QLabel probe;
        probe.setFont(font);
        probe.setWordWrap(true);
        probe.setTextFormat(Qt::RichText);
        probe.setText(cell.label->text());
        labelHeight = std::max(labelHeight, probe.heightForWidth(std::max(1, w)));
        if (QWidget* control = inputs_.at(i).control)
            boxHeight = std::max(boxHeight, control->sizeHint().height());
        // A message counts when its label is shown or the input carries one, so the height is
        // right even before the label first becomes visible.
        if (cell.error->isVisibleTo(this) || inputs_.at(i).errorMessage) {
            probe.setTextFormat(Qt::PlainText);
            probe.setText(cell.error->text());
            errorHeight = std::max(errorHeight, probe.heightForWidth(std::max(1, w)));
        }
    }
    // The tallest control plus padding and border on both sides: a control hint of 30 makes boxes
    // 30 + 2 × 7 = 44 high.
    boxHeight += 2 * (kBoxPadding + kBorder);

    const int labelTop = kVerticalMargin;
    // Parts stack from the top: with labels 20 high and boxes 44 high, labels start at 16, boxes
    // at 40 and errors at 92.
    const int boxTop = labelTop + labelHeight + kLabelGap;
    const int errorTop = boxTop + boxHeight + kErrorGap;
    if (apply) {
        for (int i = 0; i < count; ++i) {
            const Cell& cell = cells_.at(i);
            const int left = columnLeft(i);
            const int w = boxWidth(i);
            cell.label->setGeometry(left, labelTop, w, labelHeight);
            cell.box->setGeometry(left, boxTop, w, boxHeight);
            if (QWidget* control = inputs_.at(i).control) {
                const int inset = kBoxPadding + kBorder;
                // The control sits within the box's padding and border, in the box's coordinates
                // because the box is its parent.
                control->setGeometry(inset, inset, std::max(0, w - 2 * inset),
                                     boxHeight - 2 * inset);
            }
            cell.error->setGeometry(left, errorTop, w, errorHeight);
        }
    }
    // Without any message the error space and its gap are left out, so the row ends below the
    // boxes.
    const int bottom = errorHeight > 0 ? errorTop + errorHeight : boxTop + boxHeight;
    return bottom + kVerticalMargin;
}

int FormGroup::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize FormGroup::sizeHint() const {
    const int w = std::max(kMinimumWidth, width());
    return {w, arrange(w, false)};
}

QSize FormGroup::minimumSizeHint() const {
    // The smallest useful row keeps 120 between the two margins.
    const int w = 2 * horizontalMargin_ + kMinimumWidth;
    return {w, arrange(w, false)};
}

void FormGroup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool FormGroup::event(QEvent* event) {
    // A control that asks for more room (a bigger font) changes the height of the row.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}

} // namespace profile
