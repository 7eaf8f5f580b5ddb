#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

enum class FormGroupLabelDirection { VERTICAL };

// A labelled field of the login screen: the label above the control, then the control.
class FormGroup : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `control`.
    FormGroup(const QString& label, QWidget* control, QColor labelColor = Qt::white,
              FormGroupLabelDirection direction = FormGroupLabelDirection::VERTICAL,
              QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    QWidget* control() const { return control_; }
    FormGroupLabelDirection direction() const { return direction_; }

private:
    QLabel* label_ = nullptr;
    QWidget* control_ = nullptr;
    FormGroupLabelDirection direction_;
};
