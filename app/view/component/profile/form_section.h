#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The dark title bar of a profile form section: the title on the left, the note that "※" marks
// required inputs on the right, centred in the space it is given.
class FormSection : public QWidget {
    Q_OBJECT
public:
    FormSection(const QString& title, double textSize, double radius, int horizontalInset,
                int width, QWidget* parent = nullptr);

    // The forms size the bar after their own width, so they update these when resized.
    void setBarWidth(int width);
    void setTextSize(double textSize);

    int barWidth() const { return barWidth_; }
    QRect barRect() const;
    QLabel* titleLabel() const { return title_; }
    QLabel* requiredLabel() const { return required_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    int barHeight() const;

    QLabel* title_ = nullptr;
    QLabel* required_ = nullptr;
    double textSize_;
    double radius_;
    int horizontalInset_;
    int barWidth_;
};
