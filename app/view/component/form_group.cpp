/*
 * Stacks a label above one optional control with 8 pixels between them. The label becomes the
 * control's buddy, so a mnemonic in the label moves focus to the control. The label text also
 * names the control for accessibility when the control has no name yet. The direction is stored
 * but not used in the layout.
 */
#include "view/component/form_group.h"

#include <QLabel>
#include <QVBoxLayout>

FormGroup::FormGroup(const QString& label, QWidget* control, QColor labelColor,
                     FormGroupLabelDirection direction, QWidget* parent)
    : QWidget(parent), control_(control), direction_(direction) {
    label_ = new QLabel(label, this);
    label_->setObjectName(QStringLiteral("formGroupLabel"));
    label_->setTextFormat(Qt::PlainText);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, labelColor);
    label_->setPalette(palette);
    if (control_) {
        label_->setBuddy(control_);
        if (control_->accessibleName().isEmpty())
            control_->setAccessibleName(label);
    }

    // VERTICAL is the only placement there is.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(label_);
    if (control_)
        layout->addWidget(control_);
}
