#include "view/component/switch_user/app_user_list_modal.h"

#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/switch_user/app_user_list.h"
#include "view/notifier/login_user_notifier.h"

#include <algorithm>

namespace {
// Black at 38 %.
constexpr QColor kBarrierColor(0, 0, 0, 97);
// Keeps the panel off the top and bottom edges of a wide, low window.
constexpr int kVerticalInset = 24;
} // namespace

AppUserListModal::AppUserListModal(QWidget* parent)
    : DialogFrame(parent, QStringLiteral("appUserListModal"), kBarrierColor),
      notifier_(&Providers::instance().loginUserNotifier()) {
    setObjectName(QStringLiteral("appUserListModal"));
    list_ = new AppUserList;
    setContent(list_);
    connect(notifier_, &StateNotifierBase::changed, this, &AppUserListModal::refresh);
    refresh();
}

void AppUserListModal::refresh() {
    // A language change is a new state as well.
    setTitle(S::current().text__select_user_to_switch());

    const bool shown = notifier_ && notifier_->state().showAppUserListModal;
    if (shown != isHidden())
        return;
    if (!shown) {
        hide();
        return;
    }
    raise();
    show();
}

QRect AppUserListModal::panelRect(QSize available) const {
    const int w = qRound(available.width() * 0.8);
    // As high as it is wide, as far as the window allows.
    const int h = std::clamp(w, 0, std::max(0, available.height() - 2 * kVerticalInset));
    return {(available.width() - w) / 2, (available.height() - h) / 2, w, h};
}

void AppUserListModal::dismiss() {
    if (notifier_)
        Async::startDetached(notifier_->hideAppUserListModal());
}
