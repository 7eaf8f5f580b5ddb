/*
 * Holds back a close of one window while the loading state reports a stoppable run, and asks the
 * user instead. The event filter swallows such a close and opens a window-modal question. Only the
 * stop button stops the run, sets a flag and closes the window again, and the flag lets that
 * second close through. Another close attempt while the question is open brings that question
 * forward instead of opening a second one.
 */
#include "view/component/window_close_guard.h"

#include "l10n/s.h"
#include "view/notifier/loading_state_notifier.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

WindowCloseGuard::WindowCloseGuard(QWidget* window, LoadingStateNotifier& loading)
    : QObject(window), window_(window), loading_(loading) {
    setObjectName(QStringLiteral("windowCloseGuard"));
    window_->installEventFilter(this);
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::Close || confirmed_)
        return QObject::eventFilter(watched, event);
    const LoadingState& state = loading_.state();
    if (!state.isLoading || !state.stoppable)
        return QObject::eventFilter(watched, event);
    event->ignore();
    ask();
    return true;
}

void WindowCloseGuard::ask() {
    if (question_) {
        question_->raise();
        question_->activateWindow();
        return;
    }
    const S& s = S::current();
    auto* question =
        new QMessageBox(QMessageBox::Question, s.title(), s.text__close_while_game_runs(),
                        QMessageBox::NoButton, window_);
    question->setObjectName(QStringLiteral("closeWhileGameRunsQuestion"));
    QPushButton* stop = question->addButton(s.button__stop_and_close(), QMessageBox::AcceptRole);
    stop->setObjectName(QStringLiteral("stopAndCloseButton"));
    QPushButton* cancel = question->addButton(s.button__cancel(), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelCloseButton"));
    // A stray Enter keeps the game and the window.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    question->setWindowModality(Qt::WindowModal);
    // Deleted when answered; the QPointer in question_ then reads null, so the next guarded close
    // asks afresh.
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::finished, this, [this, question, stop] {
        if (question->clickedButton() != stop)
            return;
        loading_.stop();
        // Set before close() so the filter passes the close it triggers.
        confirmed_ = true;
        window_->close();
    });
    question_ = question;
    // open() returns at once; the answer arrives through finished.
    question->open();
}
