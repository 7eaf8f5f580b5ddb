#pragma once

#include "view/component/profile/form_column.h"
#include "view/state/profile_state.h"

#include <QPointer>

#include <functional>

class LaunchButton;
class QPushButton;
class TovalinDropdownMenu;
class TwoPositionToggle;

// The player profile form over ProfileState: name, country, date of birth, epilepsy, disease and
// injury site, and the Update button. The action runs with the form as context once Update has
// finished, also when validation found errors and nothing was sent.
class AppUserForm : public FormColumn {
    Q_OBJECT
public:
    using Action = std::function<void(QWidget* context)>;

    explicit AppUserForm(Action action, QWidget* parent = nullptr);

private:
    void onStateChanged();
    void onSessionChanged();
    void rebuild();
    void refresh();
    void pressUpdate();
    void pickBirthday();

    Action action_;
    // What the built widgets show; a change of any of it builds them anew.
    ProfileState built_;
    QString builtLocale_;

    QPointer<TovalinDropdownMenu> country_;
    QPointer<QPushButton> birthday_;
    QPointer<TwoPositionToggle> epilepsy_;
    QPointer<TovalinDropdownMenu> desiredPart_;
};
