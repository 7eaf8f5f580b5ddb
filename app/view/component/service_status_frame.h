#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The frame of a screen that stands in for the session while the platform service cannot serve
// it (maintenance, no connection): a message, an optional hint below it and one link-style
// action, or two, centred on white, without header.
class ServiceStatusFrame : public QWidget {
    Q_OBJECT
public:
    struct Names {
        QString message;
        QString action;
        // None: no hint line.
        QString hint;
        // None: one action only. The second starts hidden.
        QString secondAction;
    };

    explicit ServiceStatusFrame(const Names& names, QWidget* parent = nullptr);

    QLabel* message() const { return message_; }
    QLabel* hint() const { return hint_; }
    QPushButton* action() const { return action_; }
    QPushButton* secondAction() const { return secondAction_; }
    // The action's text, also its accessible name.
    void setActionText(const QString& text);
    void setSecondActionText(const QString& text);

private:
    QLabel* message_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* action_ = nullptr;
    QPushButton* secondAction_ = nullptr;
};
