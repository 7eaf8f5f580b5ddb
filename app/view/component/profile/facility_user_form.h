#pragma once

#include "view/component/profile/form_column.h"
#include "view/state/facility_profile_state.h"

#include <QList>
#include <QPointer>

#include <functional>

class CheckBoxTile;
class QGridLayout;
class QLabel;

// The facility profile form over FacilityProfileState: corporation and facility name, service
// formats, capacity, therapists, phone, web address and the person in charge, with the Update
// button. The action runs with the form as context once the save has succeeded; invalid input
// keeps the form with its messages and goes to the central failure handling.
class FacilityUserForm : public FormColumn {
    Q_OBJECT
public:
    using Action = std::function<void(QWidget* context)>;

    explicit FacilityUserForm(Action action, QWidget* parent = nullptr);

protected:
    void relayoutFor(int width) override;

private:
    void onStateChanged();
    void onSessionChanged();
    void rebuild();
    void refresh();
    void placeTiles(int columns);
    void pressUpdate();

    Action action_;
    // What the built widgets show; a change of any of it builds them anew.
    FacilityProfileState built_;
    QString builtLocale_;

    QPointer<QWidget> tileArea_;
    QGridLayout* tileGrid_ = nullptr;
    QList<QPointer<CheckBoxTile>> tiles_;
    // The service format number of each tile.
    QList<qint64> tileNumbers_;
    int tileColumns_ = 0;
};
