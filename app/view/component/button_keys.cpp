#include "view/component/button_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

void ButtonKeys::install() {
    static QPointer<ButtonKeys> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (installed || !application)
        return;
    installed = new ButtonKeys(application);
    application->installEventFilter(installed);
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter on the number pad carries the keypad modifier; any other modifier means something
    // else (Shift+Enter, Ctrl+Enter).
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled())
        return false;
    // A held key presses once, as Space does.
    if (!key->isAutoRepeat())
        button->click();
    return true;
}
