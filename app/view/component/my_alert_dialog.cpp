#include "view/component/my_alert_dialog.h"

#include "support/async.h"
#include "view/component/icon_font.h"
#include "view/component/modal_panel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
using namespace ModalPanel;
constexpr QColor kBarrierColor(0, 0, 0, 138);
constexpr QColor kSubTitleColor(0x5c, 0x68, 0x68);

bool tabbable(const QWidget* widget, const QWidget* within) {
    return widget->isVisibleTo(within) && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}
} // namespace

MyAlertDialog::MyAlertDialog(QWidget* content, QWidget* host, std::optional<QString> title,
                             std::optional<QString> subTitle, std::optional<int> width,
                             std::optional<int> height, std::function<void()> closeAction)
    : ModalBarrier(host), host_(host), content_(content), title_(std::move(title)),
      subTitle_(std::move(subTitle)), width_(width), height_(height),
      closeAction_(std::move(closeAction)) {
    setObjectName(QStringLiteral("alertBarrier"));
    setAccessibleName(closeText());
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    hide();

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("alertPanel"));
    panel_->setAccessibleName(title_.value_or(QStringLiteral("Alert")));
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, kPanelColor);
    palette.setColor(QPalette::WindowText, kTitleColor);
    palette.setColor(QPalette::Text, kTitleColor);
    palette.setColor(QPalette::Base, kPanelColor);
    panel_->setPalette(palette);

    buildHeader();

    if (!content_)
        content_ = new QWidget;
    content_->setParent(panel_);
    content_->show();

    if (host_)
        host_->installEventFilter(this);
}

void MyAlertDialog::buildHeader() {
    header_ = new QWidget(panel_);
    header_->setObjectName(QStringLiteral("alertHeader"));

    auto* titleBlock = new QWidget(header_);
    titleBlock->setObjectName(QStringLiteral("alertTitleBlock"));
    auto* titleLayout = new QVBoxLayout(titleBlock);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);

    const auto makeLabel = [titleBlock, titleLayout](const QString& name,
                                                     const std::optional<QString>& text,
                                                     const QColor& color) {
        auto* label = new QLabel(titleBlock);
        label->setObjectName(name);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        label->setText(text.value_or(QString()));
        label->setAccessibleName(text.value_or(QString()));
        label->setVisible(text.has_value());
        titleLayout->addWidget(label);
        return label;
    };
    titleLabel_ = makeLabel(QStringLiteral("alertTitle"), title_, kTitleColor);
    subTitleLabel_ = makeLabel(QStringLiteral("alertSubTitle"), subTitle_, kSubTitleColor);
    titleLabel_->installEventFilter(this);
    subTitleLabel_->installEventFilter(this);
    QFont titleFont = titleLabel_->font();
    titleFont.setWeight(QFont::DemiBold);
    titleLabel_->setFont(titleFont);

    closeButton_ = new QToolButton(header_);
    closeButton_->setObjectName(QStringLiteral("alertCloseButton"));
    closeButton_->setAccessibleName(closeText());
    closeButton_->setToolTip(closeText());
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setFocusPolicy(Qt::StrongFocus);
    closeButton_->setAutoRaise(true);
    connect(closeButton_, &QToolButton::clicked, this, &MyAlertDialog::onCloseButton);

    auto* layout = new QHBoxLayout(header_);
    layout->setContentsMargins(24, 0, 12, 0);
    layout->setSpacing(12);
    layout->addWidget(titleBlock, 1, Qt::AlignVCenter);
    layout->addWidget(closeButton_, 0, Qt::AlignVCenter);
}

void MyAlertDialog::open() {
    if (!host_)
        return;
    if (QWidget* focused = host_->window()->focusWidget(); focused && !isAncestorOf(focused))
        previousFocus_ = focused;
    relayout();
    raise();
    show();
    focusFirst();
}

QRect MyAlertDialog::panelRect() const {
    const QSize available = host_ ? host_->size() : size();
    // A given size larger than the window would put the close button out of reach.
    const int w =
        width_ ? std::clamp(*width_, 0, available.width()) : qRound(available.width() * 0.9);
    const int h =
        height_ ? std::clamp(*height_, 0, available.height()) : qRound(available.height() * 0.9);
    return {(available.width() - w) / 2, (available.height() - h) / 2, w, h};
}

void MyAlertDialog::relayout() {
    if (!host_)
        return;
    setGeometry(host_->rect());
    const QRect panel = panelRect();
    panel_->setGeometry(panel);

    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, panel.width(), panel.height()), kCornerRadius,
                           kCornerRadius);
    panel_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));

    const int headerHeight = qRound(panel.height() * 2.0 / 14.0);
    header_->setGeometry(0, 0, panel.width(), headerHeight);
    content_->setGeometry(0, headerHeight, panel.width(), panel.height() - headerHeight);

    const int hostWidth = host_->width();
    QFont titleFont = titleLabel_->font();
    titleFont.setPixelSize(std::max(1, qRound(hostWidth * 0.02)));
    titleLabel_->setFont(titleFont);
    QFont subTitleFont = subTitleLabel_->font();
    subTitleFont.setPixelSize(std::max(1, qRound(hostWidth * 0.015)));
    subTitleLabel_->setFont(subTitleFont);
    elide(titleLabel_, title_.value_or(QString()));
    elide(subTitleLabel_, subTitle_.value_or(QString()));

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

void MyAlertDialog::elide(QLabel* label, const QString& text) {
    const int available = label->contentsRect().width();
    const QString shown =
        available > 0 ? label->fontMetrics().elidedText(text, Qt::ElideRight, available) : text;
    if (label->text() != shown)
        label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

bool MyAlertDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == host_)
            relayout();
        else if (watched == titleLabel_)
            elide(titleLabel_, title_.value_or(QString()));
        else if (watched == subTitleLabel_)
            elide(subTitleLabel_, subTitle_.value_or(QString()));
    }
    return ModalBarrier::eventFilter(watched, event);
}

bool MyAlertDialog::event(QEvent* event) {
    switch (event->type()) {
    // Sent when the UI language changes Qt's own translations.
    case QEvent::LanguageChange:
        setAccessibleName(closeText());
        closeButton_->setAccessibleName(closeText());
        closeButton_->setToolTip(closeText());
        return ModalBarrier::event(event);
    // No key may reach the host or the screen below either.
    case QEvent::KeyRelease:
        event->accept();
        return true;
    default:
        return ModalBarrier::event(event);
    }
}

void MyAlertDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF panel = panel_->geometry();
    std::optional<qreal> divider;
    if (title_ || subTitle_)
        divider = panel.top() + header_->height() - 0.5;
    ModalPanel::paint(painter, rect(), kBarrierColor, panel, divider);
}

QRect MyAlertDialog::panelGeometry() const {
    return panel_->geometry();
}

void MyAlertDialog::dismiss() {
    close();
}

void MyAlertDialog::onCloseButton() {
    if (!closeAction_) {
        close();
        return;
    }
    // The action may close the dialog (deleted later) but must not throw into the event loop.
    try {
        closeAction_();
    } catch (...) {
        Async::reportFailure(std::current_exception());
    }
}

void MyAlertDialog::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        if (host_)
            host_->removeEventFilter(this);
        restoreFocus();
        emit closed();
    }
    event->accept();
}

void MyAlertDialog::focusFirst() {
    QWidget* target = tabbable(content_, this) ? content_ : nullptr;
    for (QWidget* widget = content_->nextInFocusChain(); !target && widget && widget != content_;
         widget = widget->nextInFocusChain()) {
        if (content_->isAncestorOf(widget) && tabbable(widget, this))
            target = widget;
    }
    (target ? target : closeButton_)->setFocus(Qt::PopupFocusReason);
}

bool MyAlertDialog::focusNextPrevChild(bool next) {
    // Tab cycles within the dialog: the screen below must not take the keyboard.
    QWidget* start = window()->focusWidget();
    if (!start || !isAncestorOf(start)) {
        focusFirst();
        return true;
    }
    for (QWidget* widget = next ? start->nextInFocusChain() : start->previousInFocusChain();
         widget && widget != start;
         widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (isAncestorOf(widget) && tabbable(widget, this)) {
            widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
    }
    return true;
}

void MyAlertDialog::restoreFocus() {
    QWidget* focused = window()->focusWidget();
    if (!focused || !isAncestorOf(focused))
        return;

    MyAlertDialog* below = nullptr;
    if (host_) {
        const auto siblings = host_->findChildren<MyAlertDialog*>(Qt::FindDirectChildrenOnly);
        for (MyAlertDialog* sibling : siblings) {
            if (sibling != this && !sibling->closing_ && sibling->isVisible())
                below = sibling;
        }
    }
    if (below && !(previousFocus_ && below->isAncestorOf(previousFocus_))) {
        below->focusFirst();
        return;
    }
    if (previousFocus_ && previousFocus_->isVisible() && previousFocus_->isEnabled())
        previousFocus_->setFocus(Qt::PopupFocusReason);
    else
        focused->clearFocus();
}
