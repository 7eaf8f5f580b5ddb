#pragma once

#include "view/component/modal_barrier.h"

#include <QPointer>

class AppUserList;
class LoginUserNotifier;
class QLabel;
class QToolButton;

// The dialog in which the facility account picks the player to switch to. It follows the
// session's showAppUserListModal: while set it dims the whole of its parent and shows the player
// list in a white panel; the dimmed area and the close button ask the session to hide it.
class AppUserListModal : public ModalBarrier {
    Q_OBJECT
public:
    explicit AppUserListModal(QWidget* parent);

    AppUserList* list() const { return list_; }
    QWidget* panel() const { return panel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QRect panelGeometry() const override;
    void dismiss() override;

private:
    void refresh();
    void relayout();
    void hideRequested();
    QRect panelRect() const;

    QPointer<LoginUserNotifier> notifier_;
    QWidget* panel_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    AppUserList* list_ = nullptr;
};
