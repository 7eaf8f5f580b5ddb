#pragma once

#include <QWidget>

// A full-window overlay over the screen below (dimmed for a dialog, see-through for the account
// menu) that holds a panel. A click beside the panel (pressed and released there with the left
// button) or Escape dismisses it; the wheel, context menus and keys never reach the screen below.
class ModalBarrier : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // What a click on a barrier does, for its accessible name and the close crosses: Qt's own
    // "Close" in the UI language.
    static QString closeText();

    // Dismisses every barrier shown within `root` (dialogs, menus) because the screen they belong
    // to is being left (see dismissWithScreen), the last created first.
    static void dismissAll(QWidget* root);

protected:
    // Where the panel lies, in this widget's coordinates.
    virtual QRect panelGeometry() const = 0;
    virtual void dismiss() = 0;
    // The screen below is being left: as a click beside the panel, unless what that click sets
    // off only makes sense on the screen left.
    virtual void dismissWithScreen() { dismiss(); }

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool pressedOnBarrier_ = false;
};
