#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

// One input of a profile form group: its label, its validation message and its control.
struct FormGroupInput {
    bool required = true;
    QString label;
    std::optional<QString> errorMessage;
    // Owned by the group once the group is built.
    QPointer<QWidget> control;
};
