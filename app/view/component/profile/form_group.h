#pragma once

#include "view/component/profile/form_group_input.h"

#include <QList>
#include <QWidget>

class QFrame;
class QLabel;

namespace profile {

// A row of profile inputs sharing the width equally: the labels with their required mark above,
// each control in a bordered box (red with an error), the error text below its box.
class FormGroup : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of every input's control.
    explicit FormGroup(QList<FormGroupInput> inputs, int horizontalMargin = 0,
                       QWidget* parent = nullptr);

    int horizontalMargin() const { return horizontalMargin_; }
    // The forms pass a share of their own width, so they update it when they are resized.
    void setHorizontalMargin(int margin);

    const QList<FormGroupInput>& inputs() const { return inputs_; }
    // The area input `index` shares the row with its neighbours in, in this widget's coordinates.
    QRect cellRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Cell {
        QLabel* label = nullptr;
        QFrame* box = nullptr;
        QLabel* error = nullptr;
    };

    int arrange(int width, bool apply) const;

    QList<FormGroupInput> inputs_;
    QList<Cell> cells_;
    int horizontalMargin_ = 0;
};

} // namespace profile
