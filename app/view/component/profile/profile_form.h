#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class MyAlertDialog;
class QScrollArea;

// The profile form that fits the loaded account: the facility form for an account with a
// workplace, the player form otherwise (also before an account is loaded), scrolling vertically.
class ProfileForm : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(QWidget* context)>;

    explicit ProfileForm(Action action, QWidget* parent = nullptr);

    // Opens the form in a dialog over the screen of `context`, titled for a facility account or
    // a player; the form's action closes the dialog. Null when there is no screen to show it on.
    static MyAlertDialog* showModal(QWidget* context, bool isFacilityUser);

    // The form shown now.
    QWidget* form() const { return form_; }

private:
    void refresh();

    Action action_;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> form_;
    bool showsFacility_ = false;
};
