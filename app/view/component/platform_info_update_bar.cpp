/*
 * Shows the update status held by the platform info notifier as a strip under the header, with at
 * most one action button. Changes of that notifier and of the login session call refresh. refresh
 * picks the label and the action from the status, and hides the bar when no status is set. press
 * runs the download or the installer through the notifier's startOwned. The height follows the
 * frame through an event filter, while the fonts and the button size follow the bar's own width in
 * resizeEvent.
 */
#include "view/component/platform_info_update_bar.h"

#include "l10n/s.h"
#include "view/notifier/login_user_notifier.h"
#include "view/notifier/platform_info_state_notifier.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

PlatformInfoUpdateBar::PlatformInfoUpdateBar(PlatformInfoStateNotifier* notifier,
                                             LoginUserNotifier* login, QWidget* frame,
                                             QWidget* parent)
    : QWidget(parent), notifier_(notifier), frame_(frame), label_(new QLabel),
      action_(new QPushButton) {
    setObjectName(QStringLiteral("platformInfoUpdateBar"));
    setAttribute(Qt::WA_StyledBackground);
    label_->setObjectName(QStringLiteral("platformInfoUpdateLabel"));
    label_->setTextFormat(Qt::PlainText);
    action_->setObjectName(QStringLiteral("platformInfoUpdateButton"));
    action_->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(label_, 1);
    layout->addWidget(action_, 0, Qt::AlignVCenter);
    connect(action_, &QPushButton::clicked, this, &PlatformInfoUpdateBar::press);
    if (notifier_)
        connect(notifier_, &StateNotifierBase::changed, this, &PlatformInfoUpdateBar::refresh);
    // A language change reaches the texts through the login session.
    if (login)
        connect(login, &StateNotifierBase::changed, this, &PlatformInfoUpdateBar::refresh);
    // The filter lets fitToFrame run on each resize of the frame, since the bar's height is
    // derived from the frame and not from the bar's own layout.
    if (frame_)
        frame_->installEventFilter(this);
    refresh();
}

void PlatformInfoUpdateBar::press() {
    // A null notifier or an unset status makes a press do nothing.
    if (!notifier_ || !notifier_->state().updateStatus)
        return;
    switch (*notifier_->state().updateStatus) {
    case PlatformInfoUpdateStatus::READY:
        notifier_->startOwned(notifier_->download());
        break;
    case PlatformInfoUpdateStatus::DOWNLOADED:
        notifier_->startOwned(notifier_->launchInstaller());
        break;
    // DOWNLOADING has no button text, so the button is hidden then; a press in this state does
    // nothing.
    case PlatformInfoUpdateStatus::DOWNLOADING:
        break;
    }
}

void PlatformInfoUpdateBar::refresh() {
    const auto status = notifier_ ? notifier_->state().updateStatus : std::nullopt;
    // fitToFrame reads offered_, so it has to be set before either fitToFrame call below.
    offered_ = status.has_value();
    // With offered_ now false, fitToFrame also sets the fixed height to 0, so the bar takes no
    // space.
    if (!status) {
        hide();
        fitToFrame();
        return;
    }
    const S& s = S::current();
    // While the installer starts or runs, the bar says so and offers nothing: a second press
    // would start a second installer.
    const bool installing =
        *status == PlatformInfoUpdateStatus::DOWNLOADED && notifier_->state().installerRunning;
    const QString label = installing ? s.text__platform_info_installer_started()
                                     : PlatformInfoUpdateStatusExt::snackBarLabel(*status);
    QString text = label;
    // Only the shown text gets the download indicator. The accessible name below stays the plain
    // label, so it does not change with each step of the indicator.
    if (*status == PlatformInfoUpdateStatus::DOWNLOADING)
        text += notifier_->state().downloadIndicator;
    // The text is only set when it differs, so a notifier change that leaves it as it was does not
    // touch the label.
    if (label_->text() != text)
        label_->setText(text);
    label_->setAccessibleName(label);
    // Installing and DOWNLOADING get an empty action, which hides the button. READY offers
    // Download and DOWNLOADED offers Install.
    const QString action = installing                                        ? QString()
                           : *status == PlatformInfoUpdateStatus::READY      ? s.button__download()
                           : *status == PlatformInfoUpdateStatus::DOWNLOADED ? s.button__install()
                                                                             : QString();
    action_->setText(action);
    action_->setAccessibleName(action);
    action_->setVisible(!action.isEmpty());
    show();
    fitToFrame();
}

void PlatformInfoUpdateBar::fitToFrame() {
    // For example, a 900-pixel frame gives qRound(54.0) = 54 pixels. With no offer or no frame the
    // height is 0.
    const int height = offered_ && frame_ ? qRound(frame_->height() * 0.06) : 0;
    setFixedHeight(std::max(0, height));
}

void PlatformInfoUpdateBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The label's and the button's font: 1.5 % of the bar's width; the button a fifth of the
    // width and four fifths of the height.
    const int pixels = std::max(10, qRound(width() * 0.015));
    setStyleSheet(QStringLiteral("#platformInfoUpdateBar { background: #333333; }"
                                 "QLabel { color: white; font-size: %1px; }"
                                 "QPushButton { color: #333333; background: white;"
                                 " border: 1px solid #333333; font-size: %1px; }")
                      .arg(pixels));
    // Example: a 1200 × 54 bar gets 18-pixel text (1200 × 0.015) and a 240 × 43 button (54 × 4 / 5
    // truncated). The floors 10, 40 and 16 hold for very small bars.
    action_->setFixedSize(std::max(40, width() / 5), std::max(16, height() * 4 / 5));
}

bool PlatformInfoUpdateBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::Resize)
        fitToFrame();
    // The event is passed on and not consumed, so the frame still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
