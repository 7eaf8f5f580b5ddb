#pragma once

#include <QAbstractButton>

// A filter button of the criteria section: a rounded rectangle with a centred label. Active, it is
// filled dark with white text; otherwise transparent with grey text inside a thin grey border. The
// active state is the button's checked state, so assistive technology reads it, but a press never
// changes it: the owner sets it from the filter it shows.
class CriteriaButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CriteriaButton(QWidget* parent = nullptr);

    bool isActive() const { return isChecked(); }
    void setActive(bool active);
    // The label's size in pixels; the button's height is chosen by its layout.
    void setTextPixelSize(int pixelSize);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
};
