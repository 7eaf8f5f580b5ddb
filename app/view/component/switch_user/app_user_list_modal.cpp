#include "view/component/switch_user/app_user_list_modal.h"

#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/icon_font.h"
#include "view/component/modal_panel.h"
#include "view/component/switch_user/app_user_list.h"
#include "view/notifier/login_user_notifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace {
using namespace ModalPanel;
// Black at 38 %.
constexpr QColor kBarrierColor(0, 0, 0, 97);
// Keeps the panel off the top and bottom edges of a wide, low window.
constexpr int kVerticalInset = 24;

} // namespace

AppUserListModal::AppUserListModal(QWidget* parent)
    : ModalBarrier(parent), notifier_(&Providers::instance().loginUserNotifier()) {
    setObjectName(QStringLiteral("appUserListModal"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    hide();

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("appUserListModalPanel"));
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, kPanelColor);
    palette.setColor(QPalette::WindowText, kTitleColor);
    palette.setColor(QPalette::Base, kPanelColor);
    palette.setColor(QPalette::Text, kTitleColor);
    panel_->setPalette(palette);

    header_ = new QWidget(panel_);
    title_ = new QLabel(header_);
    title_->setObjectName(QStringLiteral("appUserListModalTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    closeButton_ = new QToolButton(header_);
    closeButton_->setObjectName(QStringLiteral("appUserListModalCloseButton"));
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setFocusPolicy(Qt::StrongFocus);
    closeButton_->setAutoRaise(true);
    connect(closeButton_, &QToolButton::clicked, this, &AppUserListModal::hideRequested);

    auto* headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(24, 0, 12, 0);
    headerLayout->setSpacing(12);
    headerLayout->addWidget(title_, 1, Qt::AlignVCenter);
    headerLayout->addWidget(closeButton_, 0, Qt::AlignVCenter);

    list_ = new AppUserList(panel_);

    if (parent)
        parent->installEventFilter(this);
    connect(notifier_, &StateNotifierBase::changed, this, &AppUserListModal::refresh);
    refresh();
}

void AppUserListModal::refresh() {
    // A language change is a new state as well.
    title_->setText(S::current().text__select_user_to_switch());
    panel_->setAccessibleName(title_->text());
    setAccessibleName(closeText());
    closeButton_->setAccessibleName(closeText());
    closeButton_->setToolTip(closeText());

    const bool shown = notifier_ && notifier_->state().showAppUserListModal;
    if (shown == isVisible())
        return;
    if (!shown) {
        hide();
        return;
    }
    relayout();
    raise();
    show();
    list_->setFocus(Qt::PopupFocusReason);
}

void AppUserListModal::hideRequested() {
    if (notifier_)
        Async::startDetached(notifier_->hideAppUserListModal());
}

QRect AppUserListModal::panelRect() const {
    const QSize available = size();
    const int w = qRound(available.width() * 0.8);
    // As high as it is wide, as far as the window allows.
    const int h = std::clamp(w, 0, std::max(0, available.height() - 2 * kVerticalInset));
    return {(available.width() - w) / 2, (available.height() - h) / 2, w, h};
}

void AppUserListModal::relayout() {
    if (QWidget* host = parentWidget())
        setGeometry(host->rect());
    const QRect panel = panelRect();
    panel_->setGeometry(panel);

    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, panel.width(), panel.height()), kCornerRadius,
                           kCornerRadius);
    panel_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));

    const int headerHeight = qRound(panel.height() * 2.0 / 14.0);
    header_->setGeometry(0, 0, panel.width(), headerHeight);
    list_->setGeometry(0, headerHeight + 1, panel.width(),
                       std::max(0, panel.height() - headerHeight - 1 - kCornerRadius / 2));

    QFont titleFont = title_->font();
    titleFont.setPixelSize(std::max(1, qRound(width() * 0.02)));
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);

    const int buttonSide = std::min(headerHeight, std::clamp(qRound(headerHeight * 0.6), 24, 48));
    const int iconSide = std::clamp(qRound(buttonSide * 0.65), 18, 32);
    closeButton_->setFixedSize(buttonSide, buttonSide);
    closeButton_->setIconSize(QSize(iconSide, iconSide));
    closeButton_->setIcon(
        QIcon(IconFont::closeCross(iconSide, std::max(1.0, devicePixelRatioF()), kCrossColor)));
    closeButton_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: %1px; background: transparent; }"
                       "QToolButton:hover { background: rgba(18, 156, 154, 30); }"
                       "QToolButton:pressed { background: rgba(18, 156, 154, 60); }")
            .arg(buttonSide / 2));
    update();
}

bool AppUserListModal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return ModalBarrier::eventFilter(watched, event);
}

void AppUserListModal::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF panel = panel_->geometry();
    ModalPanel::paint(painter, rect(), kBarrierColor, panel, panel.top() + header_->height() + 0.5);
}

QRect AppUserListModal::panelGeometry() const {
    return panel_->geometry();
}

void AppUserListModal::dismiss() {
    hideRequested();
}
