#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// A drop-down over any values that fit a QVariant (ids, enumeration values). It shows the entry
// of the selected value, nothing while there is none; choosing an entry hands its value to the
// action, and whoever owns the value passes the new one back with setValue.
class TovalinDropdownMenu : public QComboBox {
    Q_OBJECT
public:
    struct Entry {
        QVariant value;
        // Without a label the entry shows its value written out.
        std::optional<QString> label;
    };
    using Action = std::function<void(const QVariant&)>;

    TovalinDropdownMenu(QList<Entry> entries, std::optional<QVariant> value, Action onChanged,
                        QWidget* parent = nullptr);

    void setEntries(QList<Entry> entries);
    // Shows the entry of `value`; nothing when it is absent or not among the entries.
    void setValue(std::optional<QVariant> value);
    const std::optional<QVariant>& value() const { return value_; }

private:
    void showValue();

    std::optional<QVariant> value_;
    Action onChanged_;
};
