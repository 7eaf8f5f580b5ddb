/*
 * Builds a white screen without a header, holding a vertically centred column: a message, an
 * optional hint, one link-style button and an optional second button that starts hidden. The
 * object names of these parts come from Names. The owner reaches the parts through the getters and
 * sets the button texts through the setters, which also set the accessible names.
 */
#include "view/component/service_status_frame.h"

#include "view/component/app_scaffold.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ServiceStatusFrame::ServiceStatusFrame(const Names& names, QWidget* parent) : QWidget(parent) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // This stretch and the closing one share the spare height equally, which keeps the block in
    // the vertical middle.
    column->addStretch(1);

    // The texts take the whole width, centred inside it, so wrapping only happens when a line
    // does not fit the window.
    message_ = new QLabel;
    message_->setObjectName(names.message);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #1f2a30; font-size: 24px;"));
    column->addWidget(message_);
    if (!names.hint.isEmpty()) {
        hint_ = new QLabel;
        hint_->setObjectName(names.hint);
        hint_->setAlignment(Qt::AlignCenter);
        hint_->setWordWrap(true);
        hint_->setStyleSheet(QStringLiteral("color: #4a5555; font-size: 16px;"));
        // The hint sits 8 below the message; the first action sits 16 below the last text.
        column->addSpacing(8);
        column->addWidget(hint_);
    }

    // Creates an unparented button; adding it to the column below gives it a parent.
    const auto linkButton = [](const QString& name) {
        auto* button = new QPushButton;
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { color: #129c9a; font-size: 18px; border: 2px solid transparent;"
            " border-radius: 6px; padding: 6px 14px; }"
            "QPushButton:hover { color: #0b5e73; }"
            // The keyboard's place must show: a text decoration is not drawn on buttons.
            "QPushButton:focus { border-color: #129c9a; }"));
        return button;
    };
    action_ = linkButton(names.action);
    column->addSpacing(16);
    column->addWidget(action_, 0, Qt::AlignHCenter);
    if (!names.secondAction.isEmpty()) {
        secondAction_ = linkButton(names.secondAction);
        // Stays hidden until the owner shows it through secondAction().
        secondAction_->hide();
        column->addWidget(secondAction_, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);

    AppScaffold::Fields frame;
    frame.showHeader = false;
    frame.showCriteriaSection = true;
    frame.backgroundColor = Qt::white;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(frame, content));
    // Giving the frame focus puts focus on the first action.
    setFocusProxy(action_);
}

void ServiceStatusFrame::setActionText(const QString& text) {
    action_->setText(text);
    action_->setAccessibleName(text);
}

void ServiceStatusFrame::setSecondActionText(const QString& text) {
    // Without a second name in Names no button was made, and the text is dropped.
    if (!secondAction_)
        return;
    secondAction_->setText(text);
    secondAction_->setAccessibleName(text);
}
