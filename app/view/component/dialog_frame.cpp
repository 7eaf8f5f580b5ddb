/*
 * Draws an in-window modal dialog over its host: a tinted barrier, a drop shadow, and a rounded
 * white panel with a header and a body. relayout is the single place where sizes are computed,
 * from the host's size. It runs on host resizes, parent changes, content or header changes and
 * non-spontaneous shows, but only while the dialog is not hidden. Focus is taken when the dialog
 * is shown and handed back when it is hidden; Tab is kept inside the panel in between.
 */
#include "view/component/dialog_frame.h"

#include "support/async.h"
#include "view/component/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr QColor kPanelColor(255, 255, 255);
constexpr QColor kTitleColor(0x21, 0x2b, 0x2b);
constexpr QColor kSubTitleColor(0x5c, 0x68, 0x68);
constexpr QColor kCrossColor(0x4a, 0x55, 0x55);
constexpr QColor kDividerColor(0xe3, 0xea, 0xea);
// Number of one-pixel shadow rings painted around the panel, each a little larger than the last.
constexpr int kShadowSpread = 14;
constexpr int kShadowOffsetY = 4;

// Whether Tab may land on `widget`: visible when `within` is shown, enabled, and its focus policy
// includes TabFocus.
bool tabbable(const QWidget* widget, const QWidget* within) {
    return widget->isVisibleTo(within) && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}
} // namespace

DialogFrame::DialogFrame(QWidget* host, const QString& namePrefix, QColor barrierColor)
    : ModalBarrier(host), barrierColor_(barrierColor) {
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    // Shown when the dialog opens, not with its host.
    hide();

    panel_ = new QWidget(this);
    panel_->setObjectName(namePrefix + u"Panel");
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, kPanelColor);
    palette.setColor(QPalette::WindowText, kTitleColor);
    palette.setColor(QPalette::Text, kTitleColor);
    palette.setColor(QPalette::Base, kPanelColor);
    panel_->setPalette(palette);

    buildHeader(namePrefix);
    // Installs an empty placeholder, so content_ is never null; relayout and focusFirst
    // dereference it without checking.
    setContent(nullptr);
    retranslate();
    // Watches the host for resizes; the dialog is still hidden here, so no layout happens yet.
    follow(host);
}

void DialogFrame::buildHeader(const QString& namePrefix) {
    header_ = new QWidget(panel_);
    header_->setObjectName(namePrefix + u"Header");

    auto* titleBlock = new QWidget(header_);
    titleBlock->setObjectName(namePrefix + u"TitleBlock");
    auto* titleLayout = new QVBoxLayout(titleBlock);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);

    // Each label ignores its text's width in the layout, so a long title cannot widen the header;
    // elide cuts the text to the width it gets instead.
    const auto makeLabel = [this, titleBlock, titleLayout](const QString& name,
                                                           const QColor& color) {
        auto* label = new QLabel(titleBlock);
        label->setObjectName(name);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        label->hide();
        // A label cut to its width is cut anew when the width changes.
        label->installEventFilter(this);
        titleLayout->addWidget(label);
        return label;
    };
    titleLabel_ = makeLabel(namePrefix + u"Title", kTitleColor);
    subTitleLabel_ = makeLabel(namePrefix + u"SubTitle", kSubTitleColor);
    QFont titleFont = titleLabel_->font();
    titleFont.setWeight(QFont::DemiBold);
    titleLabel_->setFont(titleFont);

    closeButton_ = new QToolButton(header_);
    closeButton_->setObjectName(namePrefix + u"CloseButton");
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setFocusPolicy(Qt::StrongFocus);
    closeButton_->setAutoRaise(true);
    connect(closeButton_, &QToolButton::clicked, this, [this] {
        // What a dialog does on its cross must not throw into the event loop.
        try {
            closeButtonPressed();
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    });

    auto* layout = new QHBoxLayout(header_);
    layout->setContentsMargins(24, 0, 12, 0);
    layout->setSpacing(12);
    layout->addWidget(titleBlock, 1, Qt::AlignVCenter);
    layout->addWidget(closeButton_, 0, Qt::AlignVCenter);
}

void DialogFrame::setContent(QWidget* content) {
    // Passing the current content again keeps it. Any other call deletes the previous content,
    // including a placeholder, and a null argument installs a new empty placeholder.
    if (content && content == content_)
        return;
    delete content_;
    content_ = content ? content : new QWidget;
    content_->setParent(panel_);
    content_->show();
    if (!isHidden())
        relayout();
}

void DialogFrame::setTitle(std::optional<QString> title) {
    // An unchanged value does nothing, so repeated calls don't re-elide or repaint.
    if (title == title_)
        return;
    title_ = std::move(title);
    titleLabel_->setAccessibleName(title_.value_or(QString()));
    titleLabel_->setVisible(title_.has_value());
    // The panel's accessible name is only set, never cleared, when the title becomes absent.
    if (title_)
        panel_->setAccessibleName(*title_);
    elide(titleLabel_, title_);
    // The header's divider comes and goes with the texts.
    update();
}

void DialogFrame::setSubTitle(std::optional<QString> subTitle) {
    if (subTitle == subTitle_)
        return;
    subTitle_ = std::move(subTitle);
    subTitleLabel_->setAccessibleName(subTitle_.value_or(QString()));
    subTitleLabel_->setVisible(subTitle_.has_value());
    elide(subTitleLabel_, subTitle_);
    update();
}

void DialogFrame::setHeaderShown(bool shown) {
    if (shown == headerShown_)
        return;
    headerShown_ = shown;
    header_->setVisible(shown);
    if (!isHidden())
        relayout();
}

void DialogFrame::closeButtonPressed() {
    dismiss();
}

void DialogFrame::follow(QWidget* host) {
    if (host == host_)
        return;
    if (host_)
        host_->removeEventFilter(this);
    host_ = host;
    if (host_)
        host_->installEventFilter(this);
}

void DialogFrame::relayout() {
    if (!host_)
        return;
    // The barrier covers the whole host, and the panel is placed inside it by the subclass's
    // panelRect.
    setGeometry(host_->rect());
    const QRect panel = panelRect(host_->size());
    panel_->setGeometry(panel);

    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, panel.width(), panel.height()), kCornerRadius,
                           kCornerRadius);
    // The mask clips children to the rounded shape in whole pixels. paintPanel draws the smooth
    // edge underneath.
    panel_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));

    // The header takes a seventh of the panel's height: a 560-pixel panel gets round(560 * 2 / 14)
    // = 80.
    const int headerHeight = headerShown_ ? qRound(panel.height() * 2.0 / 14.0) : 0;
    header_->setGeometry(0, 0, panel.width(), headerHeight);
    // The body keeps clear of the rounded corners: scrolling content moves the pixels of its own
    // rectangle, and in the corners those are the barrier's, which would be dragged along. A
    // dialog with its own header starts at the top: its header does not scroll.
    const int bodyTop = headerShown_ ? std::max(headerHeight, kCornerRadius) : 0;
    content_->setGeometry(0, bodyTop, panel.width(),
                          std::max(0, panel.height() - bodyTop - kCornerRadius));
    if (!headerShown_) {
        update();
        return;
    }

    const int hostWidth = host_->width();
    QFont titleFont = titleLabel_->font();
    // Text sizes follow the host's width: a 1280-wide host gives a title of round(25.6) = 26
    // pixels and a subtitle of round(19.2) = 19.
    titleFont.setPixelSize(std::max(1, qRound(hostWidth * 0.02)));
    titleLabel_->setFont(titleFont);
    QFont subTitleFont = subTitleLabel_->font();
    subTitleFont.setPixelSize(std::max(1, qRound(hostWidth * 0.015)));
    subTitleLabel_->setFont(subTitleFont);
    elide(titleLabel_, title_);
    elide(subTitleLabel_, subTitle_);

    // For an 80-pixel header, round(48) is clamped to [24, 48], giving 48, and the min with 80
    // keeps 48. The icon is then round(31.2) = 31, inside [18, 32]. The min lets a header shorter
    // than 24 shrink the button below the clamp.
    const int buttonSide = std::min(headerHeight, std::clamp(qRound(headerHeight * 0.6), 24, 48));
    const int iconSide = std::clamp(qRound(buttonSide * 0.65), 18, 32);
    // The icon and style sheet are rebuilt only when the button's side changes or no icon was made
    // yet, not on every relayout.
    if (closeButton_->width() != buttonSide || closeButton_->icon().isNull()) {
        closeButton_->setFixedSize(buttonSide, buttonSide);
        closeButton_->setIconSize(QSize(iconSide, iconSide));
        closeButton_->setIcon(
            QIcon(IconFont::closeCross(iconSide, std::max(1.0, devicePixelRatioF()), kCrossColor)));
        closeButton_->setStyleSheet(
            QStringLiteral(
                "QToolButton { border: none; border-radius: %1px; background: transparent; }"
                "QToolButton:hover { background: rgba(18, 156, 154, 30); }"
                "QToolButton:focus { background: rgba(18, 156, 154, 45); }"
                "QToolButton:pressed { background: rgba(18, 156, 154, 60); }")
                .arg(buttonSide / 2));
    }
    // Placed at once: the cross's new size would otherwise be laid out only once the event loop is
    // back, after the dialog was first drawn.
    header_->layout()->activate();
    update();
}

void DialogFrame::retranslate() {
    // The barrier closes the dialog as the cross does.
    setAccessibleName(closeText());
    closeButton_->setAccessibleName(closeText());
    closeButton_->setToolTip(closeText());
}

void DialogFrame::elide(QLabel* label, const std::optional<QString>& text) {
    const QString full = text.value_or(QString());
    // Before the label has a width, the text is shown whole; a later resize of the label re-elides
    // it through the event filter.
    const int available = label->contentsRect().width();
    const QString shown =
        available > 0 ? label->fontMetrics().elidedText(full, Qt::ElideRight, available) : full;
    if (label->text() != shown)
        label->setText(shown);
    // The tooltip carries the full text only when the shown text was cut.
    label->setToolTip(shown == full ? QString() : full);
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        // Host resizes while the dialog is hidden are skipped; the next non-spontaneous show runs
        // relayout.
        if (watched == host_ && !isHidden())
            relayout();
        else if (watched == titleLabel_)
            elide(titleLabel_, title_);
        else if (watched == subTitleLabel_)
            elide(subTitleLabel_, subTitle_);
    }
    return ModalBarrier::eventFilter(watched, event);
}

bool DialogFrame::event(QEvent* event) {
    switch (event->type()) {
    // Whoever hosts the dialog, it covers that host and follows its size.
    case QEvent::ParentChange:
        // Re-targets the host filter to the new parent, so the dialog covers whatever widget it
        // was moved under.
        follow(parentWidget());
        if (!isHidden())
            relayout();
        return ModalBarrier::event(event);
    // Sent when the UI language changes Qt's own translations.
    case QEvent::LanguageChange:
        retranslate();
        return ModalBarrier::event(event);
    // No key may reach the host or the screen below either.
    case QEvent::KeyRelease:
        event->accept();
        return true;
    default:
        return ModalBarrier::event(event);
    }
}

void DialogFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), barrierColor_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF panel = panel_->geometry();
    // Fourteen rings of alpha 4, from the widest inward, overlap. Near the panel they build up to
    // a darker shadow than at the outer edge, and the whole shadow is shifted 4 pixels down.
    for (int spread = kShadowSpread; spread > 0; --spread) {
        painter.setBrush(QColor(0, 0, 0, 4));
        painter.drawRoundedRect(
            panel.adjusted(-spread, -spread + kShadowOffsetY, spread, spread + kShadowOffsetY),
            kCornerRadius + spread, kCornerRadius + spread);
    }
    paintPanel(painter, panel);
    if (headerShown_ && (title_ || subTitle_)) {
        // The half-pixel shift puts the one-pixel line on a single pixel row at the bottom of the
        // header band. It is drawn only when the header is shown and has a title or a subtitle.
        const qreal divider = panel.top() + header_->height() - 0.5;
        painter.setPen(QPen(kDividerColor, 1));
        painter.drawLine(QPointF(panel.left(), divider), QPointF(panel.right(), divider));
    }
}

void DialogFrame::paintPanel(QPainter& painter, const QRectF& panel) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPanelColor);
    painter.drawRoundedRect(panel, kCornerRadius, kCornerRadius);
}

void DialogFrame::showEvent(QShowEvent* event) {
    ModalBarrier::showEvent(event);
    // Spontaneous shows come from the window system, for example when the window is restored.
    // Layout and focus are then left as they were.
    if (event->spontaneous())
        return;
    // Also when the host appears with the dialog already open: a screen carrying it over.
    relayout();
    QWidget* focused = window()->focusWidget();
    // A focus already inside the dialog is kept, and previousFocus_ is not overwritten with a
    // widget of the dialog itself.
    if (focused && isAncestorOf(focused))
        return;
    previousFocus_ = focused;
    focusFirst();
}

void DialogFrame::hideEvent(QHideEvent* event) {
    ModalBarrier::hideEvent(event);
    if (!event->spontaneous())
        restoreFocus();
}

QRect DialogFrame::panelGeometry() const {
    return panel_->geometry();
}

void DialogFrame::focusFirst() {
    // The content itself is tried first, then its descendants in focus-chain order. The walk stops
    // when it wraps back to content_, and the close cross is the fallback when nothing is
    // tabbable.
    QWidget* target = tabbable(content_, this) ? content_ : nullptr;
    for (QWidget* widget = content_->nextInFocusChain(); !target && widget && widget != content_;
         widget = widget->nextInFocusChain()) {
        if (content_->isAncestorOf(widget) && tabbable(widget, this))
            target = widget;
    }
    (target ? target : closeButton_)->setFocus(Qt::PopupFocusReason);
}

bool DialogFrame::focusNextPrevChild(bool next) {
    // While hidden, Tab behaves as Qt's default for the screen.
    if (!isVisible())
        return ModalBarrier::focusNextPrevChild(next);
    // Tab cycles within the dialog: the screen below must not take the keyboard.
    QWidget* start = window()->focusWidget();
    if (!start || !isAncestorOf(start)) {
        focusFirst();
        return true;
    }
    // Walks the chain in the requested direction until it finds a tabbable widget inside this
    // dialog. If none is found before wrapping to `start`, the focus stays where it is.
    for (QWidget* widget = next ? start->nextInFocusChain() : start->previousInFocusChain();
         widget && widget != start;
         widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (isAncestorOf(widget) && tabbable(widget, this)) {
            widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
    }
    // Returning true in every case stops Qt from moving focus outside the dialog.
    return true;
}

void DialogFrame::restoreFocus() {
    QWidget* focused = window()->focusWidget();
    // Only a focus the dialog holds is handed back; a focus already elsewhere is left alone.
    if (!focused || !isAncestorOf(focused))
        return;

    // Another dialog still open over the same host takes the keyboard back, unless the focus came
    // from below it.
    DialogFrame* below = nullptr;
    if (host_) {
        const auto siblings = host_->findChildren<DialogFrame*>(Qt::FindDirectChildrenOnly);
        // When several other dialogs on the host are visible, the last one in findChildren order
        // gets the focus.
        for (DialogFrame* sibling : siblings) {
            if (sibling != this && sibling->isVisible())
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
