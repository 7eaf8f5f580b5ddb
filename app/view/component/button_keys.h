#pragma once

#include <QObject>

// Enter presses the focused button, as Space does. Qt gives Enter to a push button only as the
// default button of a QDialog, and none of this program's dialogs is one: without this, a person
// using the keyboard alone would find Enter dead on every cross, OK and list entry. One filter for
// the whole application, so every button, Qt's own included, behaves the same.
class ButtonKeys : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
