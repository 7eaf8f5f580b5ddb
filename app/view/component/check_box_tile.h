#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;

// A check box followed by a pressable text. It keeps no value of its own: a change of the box
// hands the box's new value to the action, a press on the text hands the negation of the shown
// value, and the owner shows the outcome with setChecked.
class CheckBoxTile : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(bool)>;

    CheckBoxTile(const QString& label, bool checked, Action onChanged, QWidget* parent = nullptr);

    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    QString label() const;
    void setLabel(const QString& label);
    void setTextPixelSize(int pixelSize);

    QCheckBox* box() const { return box_; }
    QPushButton* textButton() const { return text_; }

private:
    void change(bool value);

    QCheckBox* box_ = nullptr;
    QPushButton* text_ = nullptr;
    bool checked_ = false;
    Action onChanged_;
};
