#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

// Two adjoining buttons of which one is down: the off position on the left, the on position on
// the right. It keeps no value of its own: pressing the other position hands its value to the
// action, and the owner shows the outcome with setValue.
class TwoPositionToggle : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(bool)>;

    TwoPositionToggle(const QString& offLabel, const QString& onLabel, bool value, Action onChanged,
                      QWidget* parent = nullptr);

    bool value() const { return value_; }
    void setValue(bool value);

    QPushButton* offButton() const { return off_; }
    QPushButton* onButton() const { return on_; }

private:
    void choose(bool value);
    void showValue(bool value);

    QPushButton* off_ = nullptr;
    QPushButton* on_ = nullptr;
    bool value_ = false;
    Action onChanged_;
};
