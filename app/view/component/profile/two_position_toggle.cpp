/*
 * Builds two checkable buttons styled as one segmented control and keeps their checked state in
 * line with value_, which only the constructor and setValue set. A press of either button goes to
 * choose, which calls the action only for a position that differs from value_. It then puts the
 * checks back to value_, since the press has already toggled the button.
 */
#include "view/component/profile/two_position_toggle.h"

#include "support/async.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace {
const QString kStyle = QStringLiteral(
    "QPushButton { background: #eceff1; color: #455a64; border: 1px solid #b0bec5;"
    " padding: 4px 14px; }"
    "QPushButton#toggleOff { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
    "QPushButton#toggleOn { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
    "QPushButton:checked { background: #129c9a; color: white; border-color: #129c9a; }"
    "QPushButton:focus { text-decoration: underline; }");
} // namespace

TwoPositionToggle::TwoPositionToggle(const QString& offLabel, const QString& onLabel, bool value,
                                     Action onChanged, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)) {
    setStyleSheet(kStyle);
    const auto makeButton = [this](const QString& name, const QString& label) {
        auto* button = new QPushButton(label, this);
        button->setObjectName(name);
        button->setAccessibleName(label);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    off_ = makeButton(QStringLiteral("toggleOff"), offLabel);
    on_ = makeButton(QStringLiteral("toggleOn"), onLabel);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(off_);
    layout->addWidget(on_);
    layout->addStretch(1);

    connect(off_, &QPushButton::clicked, this, [this] { choose(false); });
    connect(on_, &QPushButton::clicked, this, [this] { choose(true); });
    showValue(value_);
}

void TwoPositionToggle::setValue(bool value) {
    value_ = value;
    showValue(value);
}

void TwoPositionToggle::choose(bool value) {
    // The action may delete this toggle; the guard keeps showValue from touching the buttons
    // afterwards.
    QPointer<TwoPositionToggle> self(this);
    if (value != value_ && onChanged_) {
        try {
            onChanged_(value);
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    }
    // A press toggles the button by itself; show the owner's value instead.
    if (self)
        showValue(value_);
}

void TwoPositionToggle::showValue(bool value) {
    off_->setChecked(!value);
    on_->setChecked(value);
}
