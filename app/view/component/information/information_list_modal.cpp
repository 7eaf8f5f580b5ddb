/*
 * Shows the notifier's notices to show in a dialog. The constructor builds the list, a divider and
 * an OK button, then follows the notifier's changed signal through refresh. refresh hides the
 * dialog when there is nothing to show, and raises and shows it when notices arrive while it is
 * hidden. OK and dismiss ask the notifier to hide the list. Picking a notice starts marking it
 * read and opens its text in an alert over this dialog. Each notifier call is wrapped, so a thrown
 * error goes to the failure reporter rather than out of a slot.
 */
#include "view/component/information/information_list_modal.h"

#include "l10n/s.h"
#include "support/async.h"
#include "utils.h"
#include "view/component/information/information_detail.h"
#include "view/component/information/information_list.h"
#include "view/notifier/information_notifier.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Black at 38 %.
constexpr QColor kBarrierColor(0, 0, 0, 97);
// Keeps the panel off the top and bottom edges of a wide, low window.
constexpr int kVerticalInset = 24;
constexpr QColor kAccent(0x12, 0x9c, 0x9a);
constexpr QColor kAccentDark(0x0b, 0x5e, 0x73);
constexpr QColor kDividerColor(0xe3, 0xea, 0xea);
} // namespace

InformationListModal::InformationListModal(InformationNotifier& notifier, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("informationListModal"), kBarrierColor),
      notifier_(&notifier) {
    setObjectName(QStringLiteral("informationListModal"));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("informationListContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    list_ = new InformationList(content);
    column->addWidget(list_, 1);

    auto* divider = new QWidget(content);
    divider->setObjectName(QStringLiteral("informationListDivider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, kDividerColor);
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    okButton_ = new QPushButton(content);
    okButton_->setObjectName(QStringLiteral("informationOkButton"));
    okButton_->setCursor(Qt::PointingHandCursor);
    okButton_->setMinimumWidth(120);
    okButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                       " border-radius: 6px; padding: 10px 28px; font-size: 17px;"
                       " font-weight: bold; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:focus { background: %2; text-decoration: underline; }")
            .arg(kAccent.name(), kAccentDark.name()));
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(24, 12, 24, 0);
    actions->addStretch(1);
    actions->addWidget(okButton_);
    column->addLayout(actions);
    setContent(content);

    // OK asks the notifier to hide the list rather than hiding the widget itself.
    connect(okButton_, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(list_, &InformationList::picked, this, &InformationListModal::openDetail);
    connect(notifier_, &StateNotifierBase::changed, this, &InformationListModal::refresh);
    retranslate();
    // The first refresh decides whether the dialog opens at once.
    refresh();
}

void InformationListModal::refresh() {
    // Without a notifier the dialog and its rows stay as they are.
    if (!notifier_)
        return;
    const QList<Information>& shown = notifier_->state().informationsToShow;
    if (shown.isEmpty()) {
        if (!isHidden())
            hide();
        // The list is emptied as well, so it holds no rows while hidden.
        list_->setInformations(shown);
        return;
    }
    list_->setInformations(shown);
    // When already visible, only the rows change; the dialog is not raised again.
    if (!isHidden())
        return;
    // Texts of the language current at opening.
    retranslate();
    raise();
    show();
}

void InformationListModal::retranslate() {
    // Title and button texts come from the current language; the button's accessible name follows
    // its text.
    const S& s = S::current();
    setTitle(s.label__information());
    okButton_->setText(s.button__ok());
    okButton_->setAccessibleName(s.button__ok());
}

bool InformationListModal::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    return DialogFrame::event(event);
}

QRect InformationListModal::panelRect(QSize available) const {
    const int w = qRound(available.width() * 0.8);
    // As high as it is wide, as far as the window allows.
    const int h = std::clamp(w, 0, std::max(0, available.height() - 2 * kVerticalInset));
    return {(available.width() - w) / 2, (available.height() - h) / 2, w, h};
}

void InformationListModal::dismiss() {
    try {
        if (notifier_)
            notifier_->hideInformationList();
    } catch (...) {
        Async::reportFailure(std::current_exception());
    }
}

void InformationListModal::dismissWithScreen() {
    try {
        // Toggles only while there are notices to show; with none, the call is skipped.
        if (notifier_ && !notifier_->state().informationsToShow.isEmpty())
            notifier_->toggleAllInformation();
    } catch (...) {
        Async::reportFailure(std::current_exception());
    }
}

void InformationListModal::openDetail(const Information& information) {
    try {
        // Not waited for: the text opens at once, a failed mark reaches the failure handler.
        if (notifier_)
            notifier_->startOwned(notifier_->read(information.id));
        // Over this dialog, which stays open behind the alert.
        utils::showWidgetAlert(new InformationDetail(information.title, information.text), this,
                               information.title);
    } catch (...) {
        Async::reportFailure(std::current_exception());
    }
}
