#pragma once

#include <QAbstractButton>

#include <functional>

// The prominent pill-shaped button: a white face (grey while disabled) with the label in black,
// inside a two-pixel ring of a diagonal yellow-to-green gradient, with a thin shadow.
class LaunchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LaunchButton(const QString& label = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
