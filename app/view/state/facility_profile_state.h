#pragma once

#include "view/state/text_buffer.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// The facility profile form with its person in charge: nine text inputs, the chosen service
// formats and the messages of the last validation (field key to message).
struct FacilityProfileState {
    TextBufferPtr facilityNameController;
    TextBufferPtr corporationNameController;
    // Service format numbers: the saved ones in their order, then those checked since.
    QList<qint64> serviceFormats;
    TextBufferPtr userCapacityController;
    TextBufferPtr numOfTherapistController;
    TextBufferPtr phoneNumberController;
    TextBufferPtr websiteController;
    TextBufferPtr firstNameController;
    TextBufferPtr lastNameController;
    QMap<QString, QString> validationErrors;

    bool operator==(const FacilityProfileState&) const = default;

    // A fresh form: new empty buffers, no formats, no messages.
    static FacilityProfileState empty();

    // The web address as a URI reference (relative ones too); none when empty or malformed.
    std::optional<QUrl> website() const;
    std::optional<qint64> userCapacity() const;
    std::optional<qint64> numOfTherapist() const;

    // A whole number with optional surrounding white space and sign; none otherwise.
    static std::optional<qint64> parseWholeNumber(const QString& text);
};
