#pragma once

#include "domain/model/body_part.h"
#include "domain/model/user.h"
#include "view/state/text_buffer.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The player profile form: the account as last loaded, the injury-site choices, the inputs and
// the messages of the last validation (field key to message).
struct ProfileState {
    UserPtr user;
    QList<BodyPartPtr> bodyParts;
    bool isEpilepsy = false;
    std::optional<qint64> desiredPartId;
    // Wire value of a Country ("japan").
    std::optional<QString> country;
    std::optional<QDate> birthday;
    TextBufferPtr fullNameController;
    TextBufferPtr fullNameKanaController;
    TextBufferPtr diseaseNameController;
    QMap<QString, QString> validationErrors;

    bool operator==(const ProfileState&) const = default;

    // What the date-of-birth button shows: the date, or "選択" before one is chosen.
    QString profileSelectLabel() const;
};
