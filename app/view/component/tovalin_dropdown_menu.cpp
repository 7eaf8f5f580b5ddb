/*
 * A combo box whose selection mirrors an optional value. setEntries and setValue redraw it from
 * value_ with signals blocked, so only a choice made by the person runs the action.
 */
#include "view/component/tovalin_dropdown_menu.h"

#include "support/async.h"

namespace {
const QString kStyle = QStringLiteral(
    "QComboBox { background: transparent; border: none; padding: 2px 4px; color: #212121; }"
    "QComboBox QAbstractItemView { background: white; color: #212121;"
    " selection-background-color: #e0f2f1; selection-color: #212121; }");
} // namespace

TovalinDropdownMenu::TovalinDropdownMenu(QList<Entry> entries, std::optional<QVariant> value,
                                         Action onChanged, QWidget* parent)
    : QComboBox(parent), value_(std::move(value)), onChanged_(std::move(onChanged)) {
    setStyleSheet(kStyle);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setEntries(std::move(entries));

    // `activated` is the person's choice only, never a change made through setValue.
    connect(this, &QComboBox::activated, this, [this](int index) {
        // A negative index, or no action, leaves value_ as it was.
        if (index < 0 || !onChanged_)
            return;
        const QVariant chosen = itemData(index);
        // Stored before the call, so value() already returns the choice inside the action.
        value_ = chosen;
        // A throwing action is reported instead of escaping Qt's signal dispatch.
        try {
            onChanged_(chosen);
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    });
}

void TovalinDropdownMenu::setEntries(QList<Entry> entries) {
    // Blocked so that clearing and refilling emit no index signals.
    const QSignalBlocker blocker(this);
    clear();
    for (const Entry& entry : entries)
        addItem(entry.label.value_or(entry.value.toString()), entry.value);
    showValue();
}

void TovalinDropdownMenu::setValue(std::optional<QVariant> value) {
    value_ = std::move(value);
    showValue();
}

void TovalinDropdownMenu::showValue() {
    const QSignalBlocker blocker(this);
    int index = -1;
    if (value_) {
        for (int i = 0; i < count(); ++i) {
            // The first equal entry wins. With no match the index stays -1 and nothing is shown,
            // while value_ keeps the value.
            if (itemData(i) == *value_) {
                index = i;
                break;
            }
        }
    }
    setCurrentIndex(index);
}
