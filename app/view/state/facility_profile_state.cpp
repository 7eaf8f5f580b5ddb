/*
 * Builds the facility form state and reads typed values out of its text buffers. Each reader
 * treats a missing buffer as empty text, so a default-constructed state, whose buffers were never
 * made, reads as no value instead of failing.
 */
#include "view/state/facility_profile_state.h"

FacilityProfileState FacilityProfileState::empty() {
    FacilityProfileState state;
    state.facilityNameController = makeTextBuffer();
    state.corporationNameController = makeTextBuffer();
    state.userCapacityController = makeTextBuffer();
    state.numOfTherapistController = makeTextBuffer();
    state.phoneNumberController = makeTextBuffer();
    state.websiteController = makeTextBuffer();
    state.firstNameController = makeTextBuffer();
    state.lastNameController = makeTextBuffer();
    return state;
}

std::optional<QUrl> FacilityProfileState::website() const {
    const QString text = websiteController ? websiteController->text() : QString();
    if (text.isEmpty())
        return std::nullopt;
    // Strict parsing refuses what RFC 3986 does not allow (spaces, bad escapes, a bad port)
    // instead of repairing it behind the user's back.
    const QUrl url(text, QUrl::StrictMode);
    // Only validity is checked, so a relative reference such as "example" still passes, while "exa
    // mple" is refused.
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<qint64> FacilityProfileState::userCapacity() const {
    return parseWholeNumber(userCapacityController ? userCapacityController->text() : QString());
}

std::optional<qint64> FacilityProfileState::numOfTherapist() const {
    return parseWholeNumber(numOfTherapistController ? numOfTherapistController->text()
                                                     : QString());
}

std::optional<qint64> FacilityProfileState::parseWholeNumber(const QString& text) {
    bool ok = false;
    // Base 10 after trimming: " 12 " gives 12 and "-3" gives -3, while "", "1.5" or a number
    // beyond the qint64 range leave ok false and give none.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}
