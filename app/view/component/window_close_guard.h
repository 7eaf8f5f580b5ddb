#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class LoadingStateNotifier;
class QWidget;

// Watches a window's close while something stoppable runs under the loading overlay (a game):
// the close waits for the user's answer, and a confirmed close stops what runs first.
class WindowCloseGuard : public QObject {
    Q_OBJECT
public:
    // Guards `window`, and goes with it.
    WindowCloseGuard(QWidget* window, LoadingStateNotifier& loading);

    // The question asked, while it is open.
    QMessageBox* question() const { return question_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ask();

    QWidget* window_;
    LoadingStateNotifier& loading_;
    QPointer<QMessageBox> question_;
    bool confirmed_ = false;
};
