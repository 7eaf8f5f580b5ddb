#pragma once

#include "view/component/dialog_frame.h"

#include <QPointer>

class AppUserList;
class LoginUserNotifier;

// The dialog in which the facility account picks the player to switch to. It follows the
// session's showAppUserListModal: while set it dims the whole of its parent and shows the player
// list in the dialog frame; the dimmed area, Escape and the close cross ask the session to hide
// it.
class AppUserListModal : public DialogFrame {
    Q_OBJECT
public:
    explicit AppUserListModal(QWidget* parent);

    AppUserList* list() const { return list_; }

protected:
    QRect panelRect(QSize available) const override;
    void dismiss() override;

private:
    void refresh();

    QPointer<LoginUserNotifier> notifier_;
    AppUserList* list_ = nullptr;
};
