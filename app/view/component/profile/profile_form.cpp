/*
 * Keeps one form inside a scroll area and picks it from the profile state. refresh runs at
 * construction and on every change of the profile notifier. It builds a new form only when the
 * choice between the facility form and the player form differs from the form already shown. Each
 * new form gets the same action.
 */
#include "view/component/profile/profile_form.h"

#include "l10n/s.h"
#include "providers.h"
#include "utils.h"
#include "view/component/my_alert_dialog.h"
#include "view/component/profile/app_user_form.h"
#include "view/component/profile/facility_user_form.h"
#include "view/notifier/profile_notifier.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

ProfileForm::ProfileForm(Action action, QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {
    setObjectName(QStringLiteral("profileForm"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("profileFormScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    connect(&Providers::instance().profileNotifier(), &StateNotifierBase::changed, this,
            &ProfileForm::refresh);
    refresh();
}

void ProfileForm::refresh() {
    const UserPtr& user = Providers::instance().profileNotifier().state().user;
    const bool facility = user && user->workplace.has_value();
    // A state change that keeps the same kind of account leaves the form in place, together with
    // whatever has been typed into it.
    if (form_ && facility == showsFacility_)
        return;
    showsFacility_ = facility;
    QWidget* next = nullptr;
    if (facility)
        next = new FacilityUserForm(action_);
    else
        next = new AppUserForm(action_);
    // The old form may be the sender of this very change: it goes once the event loop is back.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(next);
    form_ = next;
}

MyAlertDialog* ProfileForm::showModal(QWidget* context, bool isFacilityUser) {
    const S& s = S::current();
    // The dialog only exists after the form and its action, so the action reaches it through a
    // shared guarded pointer; the action does nothing if the dialog is gone or was never shown.
    auto dialog = std::make_shared<QPointer<MyAlertDialog>>();
    auto* form = new ProfileForm([dialog](QWidget*) {
        if (*dialog)
            (*dialog)->close();
    });
    *dialog = utils::showWidgetAlert(form, context,
                                     isFacilityUser ? s.text__facility_user_account_input()
                                                    : s.text__app_user_account_input(),
                                     s.text__input_required_info_for_playing_tovalin());
    return *dialog;
}
