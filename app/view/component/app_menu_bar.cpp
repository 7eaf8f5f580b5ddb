/*
 * Builds the account menu panel on a ModalBarrier and keeps it in step with two notifiers. The
 * menu-bar state decides whether the menu is visible; the login state decides the facility lines,
 * whether Profile shows, and its offline marking. refresh runs on every change of either notifier
 * and rewrites every text, so language changes arrive through it as well. Each entry first asks
 * the menu state to hide the menu and then runs its action. relayout scales the fonts and the
 * panel to the barrier's width and places the panel at panelTop_.
 */
#include "view/component/app_menu_bar.h"

#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/language_change_modal.h"
#include "view/component/modal_barrier.h"
#include "view/component/offline_unavailable.h"
#include "view/component/overlay_host.h"
#include "view/component/profile/profile_form.h"
#include "view/notifier/login_user_notifier.h"
#include "view/notifier/menu_bar_state_notifier.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {
constexpr QColor kPanelColor(0x26, 0x33, 0x3a);
constexpr QColor kAccent(0x12, 0x9c, 0x9a);

MenuBarStateNotifier& menuState() {
    return Providers::instance().menuBarStateNotifier();
}
LoginUserNotifier& login() {
    return Providers::instance().loginUserNotifier();
}

// The font size never goes below 1 pixel, so a narrow width (20 px gives 0 at 2%) still yields a
// 1-pixel font.
void setPixelSize(QWidget* widget, int pixelSize) {
    QFont font = widget->font();
    font.setPixelSize(std::max(1, pixelSize));
    widget->setFont(font);
}
} // namespace

AppMenuBar::AppMenuBar(QWidget* parent) : ModalBarrier(parent) {
    setObjectName(QStringLiteral("appMenuBar"));
    setAttribute(Qt::WA_NoMousePropagation);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("menuPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(
        QStringLiteral("#menuPanel { background: %1; border-radius: 8px; }"
                       "QLabel { color: white; }"
                       "QFrame#menuDivider { background: rgba(255,255,255,70); border: none; }"
                       "QPushButton { color: white; background: transparent; border: none;"
                       " text-align: left; padding: 6px 12px; border-radius: 6px; }"
                       "QPushButton:hover, QPushButton:focus { background: %2; }")
            .arg(kPanelColor.name(), kAccent.name()));
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);

    facilityName_ = new QLabel(panel_);
    facilityName_->setObjectName(QStringLiteral("menuFacilityName"));
    organization_ = new QLabel(panel_);
    organization_->setObjectName(QStringLiteral("menuOrganization"));
    // Both facility lines share plain text, wrapping and a 12 px side inset.
    for (QLabel* label : {facilityName_, organization_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setContentsMargins(12, 0, 12, 0);
        layout->addWidget(label);
    }
    divider_ = new QFrame(panel_);
    divider_->setObjectName(QStringLiteral("menuDivider"));
    divider_->setFixedHeight(1);
    layout->addSpacing(4);
    layout->addWidget(divider_);

    // Each entry's action is moved into its click handler; the entry is owned by the panel and
    // placed in the layout in creation order.
    const auto makeEntry = [this, layout](const QString& name, std::function<void()> action) {
        auto* entry = new QPushButton(panel_);
        entry->setObjectName(name);
        entry->setCursor(Qt::PointingHandCursor);
        connect(entry, &QPushButton::clicked, this, [action = std::move(action)] {
            // The menu goes first, so a dialog the entry opens is not covered by it.
            menuState().hideMenuBar();
            action();
        });
        layout->addWidget(entry);
        return entry;
    };
    profileEntry_ = makeEntry(QStringLiteral("menuProfile"), [this] { openProfile(); });
    languageEntry_ = makeEntry(QStringLiteral("menuLanguage"), [this] { openLanguage(); });
    logoutEntry_ =
        makeEntry(QStringLiteral("menuLogout"), [] { Async::startDetached(login().logout()); });

    connect(&menuState(), &StateNotifierBase::changed, this, &AppMenuBar::refresh);
    connect(&login(), &StateNotifierBase::changed, this, &AppMenuBar::refresh);
    refresh();
}

void AppMenuBar::setPanelTop(int top) {
    if (top == panelTop_)
        return;
    panelTop_ = top;
    relayout();
}

void AppMenuBar::refresh() {
    const LoginUserState& state = login().state();
    // The facility lines and the divider appear only for a logged-in user with a workplace.
    const bool hasFacility = state.user && state.user->workplace.has_value();
    facilityName_->setVisible(hasFacility);
    organization_->setVisible(hasFacility);
    divider_->setVisible(hasFacility);
    if (hasFacility) {
        facilityName_->setText(state.user->workplace->name);
        organization_->setText(state.user->workplace->organization);
    }
    // Profile is hidden for temporary-auth logins, and its offline marking is left to
    // OfflineUnavailable with the current offline flag.
    profileEntry_->setVisible(!state.isLoggedInToTemporaryAuth());
    const S& s = S::current();
    OfflineUnavailable::apply(profileEntry_, state.offline);
    // The barrier closes the menu.
    setAccessibleName(ModalBarrier::closeText());
    profileEntry_->setText(s.menu_bar_sub__profile());
    languageEntry_->setText(s.menu_bar_sub__language());
    logoutEntry_->setText(s.menu_bar_sub__logout());
    for (QPushButton* entry : {profileEntry_, languageEntry_, logoutEntry_})
        entry->setAccessibleName(entry->text());

    const bool show = menuState().state().showMenuBar;
    // Relayout only when showing, so the fonts and the panel fit the current width before the menu
    // appears.
    if (show)
        relayout();
    setVisible(show);
}

void AppMenuBar::resizeEvent(QResizeEvent*) {
    relayout();
}

void AppMenuBar::relayout() {
    const int w = width();
    // Sizes follow the width: at 1000 px the facility name and the entries get 20 px, the
    // organization gets 12 px, and the panel is 250 px wide with a 20 px right margin.
    setPixelSize(facilityName_, qRound(w * 0.02));
    setPixelSize(organization_, qRound(w * 0.012));
    for (QPushButton* entry : {profileEntry_, languageEntry_, logoutEntry_})
        setPixelSize(entry, qRound(w * 0.02));
    const int panelWidth = qRound(w * 0.25);
    const int margin = qRound(w * 0.02);
    // The height the layout needs at the panel width is preferred, so wrapped lines fit. The
    // result is then cut to the room below panelTop_, never below 0.
    const int panelHeight = panel_->layout()->hasHeightForWidth()
                                ? panel_->layout()->totalHeightForWidth(panelWidth)
                                : panel_->sizeHint().height();
    panel_->setGeometry(w - margin - panelWidth, panelTop_, panelWidth,
                        std::min(panelHeight, std::max(0, height() - panelTop_)));
}

QRect AppMenuBar::panelGeometry() const {
    return panel_->geometry();
}

void AppMenuBar::dismiss() {
    // Hiding goes through the menu state; refresh then hides this barrier.
    menuState().hideMenuBar();
}

void AppMenuBar::openProfile() {
    const LoginUserState& state = login().state();
    try {
        // The form's holders are created on first use, and with them their repositories, which
        // refuse to exist without a configured service.
        ProfileForm::showModal(this, state.user && state.user->workplace.has_value());
    } catch (...) {
        // Any exception from building the form stops here, so it never escapes the click handler,
        // and is handed to Async::reportFailure.
        Async::reportFailure(std::current_exception());
    }
}

void AppMenuBar::openLanguage() {
    LanguageChangeModal::showIn(this, S::current().text__select_language());
}
