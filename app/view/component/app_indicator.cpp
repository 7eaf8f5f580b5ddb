/*
 * Keeps a dimming barrier over wrapped content in step with the shared loading state. refresh
 * reads that state on every change: it shows or hides the barrier and its label, starts or stops
 * the spinner timer, and arms a single-shot timer that reveals a stop button once a stoppable
 * operation has kept one label long enough. The barrier's paint and input events pass through
 * eventFilter, which draws the arc and swallows input; the button's filter keeps Tab and shortcuts
 * on it. relayout places content, barrier, label and button, and runs on resize, on each loading
 * refresh and before the button appears.
 */
#include "view/component/app_indicator.h"

#include "l10n/s.h"
#include "providers.h"
#include "view/notifier/loading_state_notifier.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {
// Black at 138 of 255 alpha, painted over the whole barrier under the spinner.
constexpr QColor kDim(0, 0, 0, 138);
constexpr QColor kAccent(0x12, 0x9c, 0x9a);
constexpr int kSpinnerSize = 48;
// About 30 frames a second; each frame turns the arc 12 degrees, so a full turn takes 30 frames,
// close to one second.
constexpr int kFrameMs = 33;
constexpr int kStopButtonHeight = 44;

// Process-wide; it is read only when an indicator is constructed, so changing it does not retime
// indicators already built.
std::chrono::milliseconds& stopOfferDelay() {
    static std::chrono::milliseconds delay = AppIndicator::kStopOfferDelay;
    return delay;
}

LoadingStateNotifier& loadingState() {
    return Providers::instance().loadingStateNotifier();
}

// Input types that eventFilter swallows on the barrier, so they stop there instead of going on to
// its parent; paint, focus and other events pass.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}
} // namespace

AppIndicator::AppIndicator(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content ? content : new QWidget) {
    setObjectName(QStringLiteral("appIndicator"));
    content_->setParent(this);

    barrier_ = new QWidget(this);
    barrier_->setObjectName(QStringLiteral("loadingBarrier"));
    barrier_->setAccessibleName(S::current().label__loading());
    barrier_->setAttribute(Qt::WA_NoMousePropagation);
    // StrongFocus lets the barrier hold the keyboard focus that refresh takes away from the
    // content.
    barrier_->setFocusPolicy(Qt::StrongFocus);
    barrier_->installEventFilter(this);
    barrier_->hide();

    label_ = new QLabel(barrier_);
    label_->setObjectName(QStringLiteral("loadingLabel"));
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_->setWordWrap(true);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label_->setPalette(palette);
    QFont font = label_->font();
    font.setPixelSize(18);
    label_->setFont(font);

    spinTimer_ = new QTimer(this);
    spinTimer_->setInterval(kFrameMs);
    connect(spinTimer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 12) % 360;
        // Only the spinner box plus 4 pixels a side is repainted: a 56 x 56 square centred on the
        // barrier, not the whole dim layer.
        const int size = kSpinnerSize + 8;
        barrier_->update(
            QRect(barrier_->width() / 2 - size / 2, barrier_->height() / 2 - size / 2, size, size));
    });

    stopButton_ = new QPushButton(S::current().button__stop_game(), barrier_);
    stopButton_->setObjectName(QStringLiteral("stopGameButton"));
    stopButton_->setAccessibleName(S::current().button__stop_game());
    stopButton_->setCursor(Qt::PointingHandCursor);
    stopButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: #129c9a; border: 2px solid #129c9a;"
                       " border-radius: 6px; padding: 0 20px; font-size: 16px; }"
                       "QPushButton:hover { background: #0f8583; }"
                       "QPushButton:focus { border-color: white; }"));
    stopButton_->installEventFilter(this);
    stopButton_->hide();
    // Stopping is left to the loading state; the change it causes comes back here through refresh.
    connect(stopButton_, &QAbstractButton::clicked, this, [] { loadingState().stop(); });

    stopOfferTimer_ = new QTimer(this);
    stopOfferTimer_->setSingleShot(true);
    stopOfferTimer_->setInterval(stopOfferDelay());
    connect(stopOfferTimer_, &QTimer::timeout, this, &AppIndicator::showStopButton);

    connect(&loadingState(), &StateNotifierBase::changed, this, &AppIndicator::refresh);
    // Applies the current state at once, so an indicator built in the middle of a load starts
    // covered.
    refresh();
}

void AppIndicator::setStopOfferDelayForTesting(std::chrono::milliseconds delay) {
    stopOfferDelay() = delay;
}

void AppIndicator::refresh() {
    const LoadingState& state = loadingState().state();
    label_->setText(state.label.value_or(QString()));
    label_->setVisible(state.isLoading && state.label.has_value());
    // Each new label (the next game of a run) counts the delay anew.
    const bool stoppable = state.isLoading && state.stoppable;
    if (!stoppable) {
        stoppableLabel_.reset();
        stopOfferTimer_->stop();
        hideStopButton();
    } else if (stoppableLabel_ != state.label.value_or(QString())) {
        stoppableLabel_ = state.label.value_or(QString());
        hideStopButton();
        stopButton_->setAccessibleDescription(*stoppableLabel_);
        stopOfferTimer_->start();
    }
    if (state.isLoading) {
        relayout();
        barrier_->raise();
        barrier_->show();
        // Keys typed meanwhile must not reach the content: the barrier takes the focus and
        // swallows them.
        QWidget* focus = QApplication::focusWidget();
        // Only focus inside the content is taken. On later refreshes of the same load the focus
        // sits on the barrier, which is not inside the content, so focusBefore_ keeps the first
        // widget.
        if (focus && content_->isAncestorOf(focus)) {
            focusBefore_ = focus;
            barrier_->setFocus(Qt::OtherFocusReason);
        }
        spinTimer_->start();
    } else {
        spinTimer_->stop();
        // Read before hide(), because hiding the focused barrier or button takes the focus from
        // it.
        const bool hadFocus = barrier_->hasFocus() || stopButton_->hasFocus();
        barrier_->hide();
        // The keyboard goes back where it was (the button pressed, the field typed in), so an
        // alert about the operation hands it back there too.
        QWidget* before = focusBefore_;
        focusBefore_ = nullptr;
        // Focus is handed back only when the barrier or the button still held it; if it had
        // already moved elsewhere, it is left there.
        if (hadFocus) {
            // QPointer turns null when the widget was destroyed meanwhile. Otherwise the widget
            // must still be visible, enabled and inside the content; failing any of these, the
            // content itself takes the focus.
            if (before && before->isVisible() && before->isEnabled() &&
                content_->isAncestorOf(before))
                before->setFocus(Qt::OtherFocusReason);
            else
                content_->setFocus(Qt::OtherFocusReason);
        }
    }
}

void AppIndicator::resizeEvent(QResizeEvent*) {
    relayout();
}

void AppIndicator::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Accessible names and the button text are read again from S, so a language switch reaches a
    // barrier already on screen.
    if (event->type() == QEvent::LanguageChange) {
        barrier_->setAccessibleName(S::current().label__loading());
        stopButton_->setText(S::current().button__stop_game());
        stopButton_->setAccessibleName(S::current().button__stop_game());
    }
}

// Relayout first, so the button sits under the label as it is now sized. Focus moves to the button
// only from the barrier, never from elsewhere.
void AppIndicator::showStopButton() {
    relayout();
    stopButton_->show();
    stopButton_->raise();
    if (barrier_->hasFocus())
        stopButton_->setFocus(Qt::OtherFocusReason);
}

// Focus goes back to the barrier before the button hides, so keys go on being swallowed instead of
// reaching the content.
void AppIndicator::hideStopButton() {
    if (stopButton_->hasFocus())
        barrier_->setFocus(Qt::OtherFocusReason);
    stopButton_->hide();
}

void AppIndicator::relayout() {
    content_->setGeometry(rect());
    barrier_->setGeometry(rect());
    // The label starts 16 px under the spinner: for a 600 px tall indicator, 300 + 24 + 16 = 340.
    const int top = height() / 2 + kSpinnerSize / 2 + 16;
    // The margins are a tenth of the width on each side: 800 px wide gives 80 px margins and a 640
    // px label.
    const int margin = width() / 10;
    const int labelHeight = label_->heightForWidth(std::max(0, width() - 2 * margin));
    label_->setGeometry(margin, top, std::max(0, width() - 2 * margin), labelHeight);
    // The button is its hint plus 32, but at least 200 wide; it is centred 20 px under the label.
    const int buttonWidth = std::max(stopButton_->sizeHint().width() + 32, 200);
    stopButton_->setGeometry((width() - buttonWidth) / 2, top + labelHeight + 20, buttonWidth,
                             kStopButtonHeight);
}

bool AppIndicator::eventFilter(QObject* watched, QEvent* event) {
    // Filters are installed only on the stop button and the barrier; any other object falls
    // through to QWidget.
    if (watched == stopButton_) {
        // The keyboard stays on the button: Tab would lead to the content under the barrier, and
        // no shortcut of the screen below may fire.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                event->accept();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched != barrier_)
        return QWidget::eventFilter(watched, event);
    // The barrier's own paint is replaced by paintBarrier; returning true skips the default
    // handling.
    if (event->type() == QEvent::Paint) {
        paintBarrier();
        return true;
    }
    if (isInput(event->type())) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AppIndicator::paintBarrier() {
    QPainter painter(barrier_);
    painter.fillRect(barrier_->rect(), kDim);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(barrier_->width() / 2.0 - kSpinnerSize / 2.0,
                     barrier_->height() / 2.0 - kSpinnerSize / 2.0, kSpinnerSize, kSpinnerSize);
    const QRectF arcRect = box.adjusted(3, 3, -3, -3);
    // A faint full ring is drawn first as the track; a 100-degree accent arc with round caps goes
    // on top of it.
    painter.setPen(QPen(QColor(255, 255, 255, 60), 5));
    painter.drawEllipse(arcRect);
    painter.setPen(QPen(kAccent, 5, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles are counter-clockwise sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(arcRect, -angle_ * 16, 100 * 16);
}
