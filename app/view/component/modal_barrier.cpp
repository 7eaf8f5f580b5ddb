#include "view/component/modal_barrier.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

QString ModalBarrier::closeText() {
    return QCoreApplication::translate("QPlatformTheme", "Close");
}

void ModalBarrier::dismissAll(QWidget* root) {
    if (!root)
        return;
    QList<QPointer<ModalBarrier>> shown;
    for (ModalBarrier* barrier : root->findChildren<ModalBarrier*>()) {
        if (barrier->isVisible())
            shown.prepend(barrier);
    }
    // Dismissing one may hide or delete others (a dialog's own dialogs, or the player dialogs of
    // every screen, which follow one session state).
    for (const QPointer<ModalBarrier>& barrier : std::as_const(shown)) {
        if (barrier && barrier->isVisible())
            barrier->dismissWithScreen();
    }
}

bool ModalBarrier::event(QEvent* event) {
    switch (event->type()) {
    // The screen below must not scroll or open menus through the dimmed area.
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void ModalBarrier::mousePressEvent(QMouseEvent* event) {
    pressedOnBarrier_ = !panelGeometry().contains(event->position().toPoint());
    event->accept();
}

void ModalBarrier::mouseReleaseEvent(QMouseEvent* event) {
    // A press that began on the panel and ends beside it is a drag, not a click next to it.
    const bool outside = !panelGeometry().contains(event->position().toPoint());
    const bool dismissing = pressedOnBarrier_ && outside && event->button() == Qt::LeftButton;
    pressedOnBarrier_ = false;
    event->accept();
    if (dismissing)
        dismiss();
}

void ModalBarrier::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() == Qt::Key_Escape)
        dismiss();
}
