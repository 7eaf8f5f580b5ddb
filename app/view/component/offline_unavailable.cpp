/*
 * Disables a control while offline and restores it afterwards, keeping its own tooltip and
 * accessible description in two dynamic properties on the control between the two calls.
 */
#include "view/component/offline_unavailable.h"

#include "l10n/s.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr char kOwnToolTip[] = "tovalinOnlineToolTip";
constexpr char kOwnDescription[] = "tovalinOnlineDescription";
} // namespace

void OfflineUnavailable::apply(QWidget* control, bool offline) {
    if (!control)
        return;
    // The saved tooltip property is also the mark: it is valid only between an offline call and
    // the next online one. Repeated offline calls therefore keep the first saved texts rather than
    // saving the offline reason.
    const bool marked = control->property(kOwnToolTip).isValid();
    if (offline) {
        if (!marked) {
            control->setProperty(kOwnToolTip, control->toolTip());
            control->setProperty(kOwnDescription, control->accessibleDescription());
        }
        const QString reason = S::current().text__unavailable_offline();
        control->setEnabled(false);
        control->setToolTip(reason);
        control->setAccessibleDescription(reason);
        return;
    }
    // A control that was never marked is left alone, so an online call does not enable a control
    // disabled for some other reason.
    if (!marked)
        return;
    control->setEnabled(true);
    control->setToolTip(control->property(kOwnToolTip).toString());
    control->setAccessibleDescription(control->property(kOwnDescription).toString());
    control->setProperty(kOwnToolTip, QVariant());
    control->setProperty(kOwnDescription, QVariant());
}
