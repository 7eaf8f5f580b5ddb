/*
 * MyAlertDialog leaves header, content and barrier to DialogFrame and decides only the panel's
 * size and how closing goes: the cross runs closeAction when one is given, while a click beside
 * the panel or Escape (dismiss) always closes, and closeEvent emits closed once.
 */
#include "view/component/my_alert_dialog.h"

#include "l10n/s.h"

#include <QCloseEvent>

#include <algorithm>

namespace {
constexpr QColor kBarrierColor(0, 0, 0, 138);
} // namespace

MyAlertDialog::MyAlertDialog(QWidget* content, QWidget* host, std::optional<QString> title,
                             std::optional<QString> subTitle, std::optional<int> width,
                             std::optional<int> height, std::function<void()> closeAction)
    : DialogFrame(host, QStringLiteral("alert"), kBarrierColor), width_(width), height_(height),
      closeAction_(std::move(closeAction)) {
    setObjectName(QStringLiteral("alertBarrier"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Read before setTitle takes the title by move.
    titled_ = title.has_value();
    nameUntitledPanel();
    setTitle(std::move(title));
    setSubTitle(std::move(subTitle));
    setContent(content);
}

void MyAlertDialog::nameUntitledPanel() {
    // A titled panel is named by its title.
    if (!titled_)
        panel()->setAccessibleName(S::current().label__alert());
}

bool MyAlertDialog::event(QEvent* event) {
    // Renames the untitled panel whenever the UI language changes.
    if (event->type() == QEvent::LanguageChange)
        nameUntitledPanel();
    return DialogFrame::event(event);
}

void MyAlertDialog::open() {
    // Without a host there is nothing to cover.
    if (!parentWidget())
        return;
    raise();
    show();
}

// Example: in a 1000x700 area with no size given the panel is 900x630 at (50, 35); a width of 1200
// is clamped to 1000 and placed at x 0.
QRect MyAlertDialog::panelRect(QSize available) const {
    // A given size larger than the window would put the close button out of reach.
    const int w =
        width_ ? std::clamp(*width_, 0, available.width()) : qRound(available.width() * 0.9);
    const int h =
        height_ ? std::clamp(*height_, 0, available.height()) : qRound(available.height() * 0.9);
    return {(available.width() - w) / 2, (available.height() - h) / 2, w, h};
}

void MyAlertDialog::closeButtonPressed() {
    // The action may close the dialog (deleted later); otherwise the dialog stays.
    if (closeAction_)
        closeAction_();
    else
        close();
}

void MyAlertDialog::dismiss() {
    close();
}

void MyAlertDialog::closeEvent(QCloseEvent* event) {
    // A dialog can be closed more than once; the flag keeps closed to one emission.
    if (!closed_) {
        closed_ = true;
        emit closed();
    }
    event->accept();
}
