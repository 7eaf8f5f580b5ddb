/*
 * Wraps a check box and a flat text button in one row and routes both to the owner's action. The
 * tile's shown state is checked_, which only the constructor and setChecked set. After each action
 * the box is forced back to that state, so the box changes for good only when the owner calls
 * setChecked during or after the action.
 */
#include "view/component/check_box_tile.h"

#include "support/async.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

CheckBoxTile::CheckBoxTile(const QString& label, bool checked, Action onChanged, QWidget* parent)
    : QWidget(parent), checked_(checked), onChanged_(std::move(onChanged)) {
    box_ = new QCheckBox(this);
    box_->setObjectName(QStringLiteral("checkBoxTileBox"));
    box_->setCursor(Qt::PointingHandCursor);
    box_->setChecked(checked_);

    text_ = new QPushButton(this);
    text_->setObjectName(QStringLiteral("checkBoxTileText"));
    text_->setCursor(Qt::PointingHandCursor);
    text_->setFlat(true);
    text_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent;"
                                        " color: #212121; text-align: left; padding: 2px; }"
                                        "QPushButton:focus { text-decoration: underline; }"));
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(box_, 0, Qt::AlignVCenter);
    layout->addWidget(text_, 1, Qt::AlignVCenter);

    // `clicked` comes from the person only, never from setChecked.
    connect(box_, &QCheckBox::clicked, this, [this](bool value) { change(value); });
    connect(text_, &QPushButton::clicked, this, [this] { change(!checked_); });
    setLabel(label);
}

// The action may delete the tile. The QPointer turns null in that case, and the box is not touched
// afterwards. An exception from the action is reported rather than left to reach the event loop.
void CheckBoxTile::change(bool value) {
    QPointer<CheckBoxTile> self(this);
    if (onChanged_) {
        try {
            onChanged_(value);
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    }
    if (!self)
        return;
    // The box shows the owner's value, whatever the owner made of the change.
    const QSignalBlocker blocker(box_);
    // Unless the action called setChecked, checked_ still holds the old value, so the click is
    // undone on screen. The blocker keeps this reset from emitting the box's signals.
    box_->setChecked(checked_);
}

void CheckBoxTile::setChecked(bool checked) {
    checked_ = checked;
    const QSignalBlocker blocker(box_);
    box_->setChecked(checked);
}

QString CheckBoxTile::label() const {
    return text_->text();
}

void CheckBoxTile::setLabel(const QString& label) {
    text_->setText(label);
    text_->setAccessibleName(label);
    box_->setAccessibleName(label);
}

void CheckBoxTile::setTextPixelSize(int pixelSize) {
    QFont font = text_->font();
    // Zero or negative sizes become 1 pixel, because QFont does not take a pixel size below 1.
    font.setPixelSize(std::max(1, pixelSize));
    text_->setFont(font);
}
