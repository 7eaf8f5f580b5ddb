/*
 * Holds the facility profile form: text buffers in the state, the checked service formats, and
 * validation messages keyed by field. fill writes saved values into the existing buffers, and the
 * add and remove calls edit the format list. updateProfile validates, copies the inputs, saves the
 * user's name and then the facility, and finally starts the session sync. reset publishes a fresh
 * empty state.
 */
#include "view/notifier/facility_profile_state_notifier.h"

#include "domain/exception/tovalin_exception.h"
#include "l10n/s.h"

FacilityProfileStateNotifier::FacilityProfileStateNotifier(
    std::shared_ptr<FacilityRepository> facilityRepository,
    std::shared_ptr<UserRepository> userRepository, LoginStateReader loginState,
    SessionSync syncSession)
    : StateNotifier(FacilityProfileState::empty()),
      facilityRepository_(std::move(facilityRepository)),
      userRepository_(std::move(userRepository)), loginState_(std::move(loginState)),
      syncSession_(std::move(syncSession)) {}

// Collects one message per failing field, keyed by field name; the map replaces the previous
// messages, so a field that is now valid loses its message and a valid form publishes an empty
// map.
bool FacilityProfileStateNotifier::isInvalidInput() {
    const S& s = S::current();
    const FacilityProfileState& current = state();
    QMap<QString, QString> errors;
    const auto required = [&](const char* key, const QString& label) {
        errors.insert(QLatin1String(key), s.validation__required(label));
    };
    if (current.corporationNameController->text().isEmpty())
        required("corporation_name", s.label__corporation_name());
    if (current.facilityNameController->text().isEmpty())
        required("facility_name", s.label__facility_name());
    if (current.serviceFormats.isEmpty())
        required("service_format", s.label__service_format());
    // An empty result counts as missing; updateProfile relies on this check for the three
    // optionals it dereferences.
    if (!current.numOfTherapist())
        errors.insert(QStringLiteral("num_of_therapist"),
                      s.validation__is_needed_to_number(s.label__therapist()));
    if (!current.userCapacity())
        errors.insert(QStringLiteral("user_capacity"),
                      s.validation__is_needed_to_number(s.label__user_capacity()));
    if (!current.website())
        required("website", QStringLiteral("URL"));
    if (current.phoneNumberController->text().isEmpty())
        required("phone_number", s.label__phone_number());
    if (current.firstNameController->text().isEmpty())
        required("first_name", s.label__first_name());
    if (current.lastNameController->text().isEmpty())
        required("last_name", s.label__last_name());

    const bool invalid = !errors.isEmpty();
    update([&](FacilityProfileState& state) { state.validationErrors = std::move(errors); });
    return invalid;
}

QCoro::Task<void> FacilityProfileStateNotifier::updateProfile() {
    const auto keep = keepAlive();
    const LoginUserState login = loginState_ ? loginState_() : LoginUserState();
    // Without a facility account it returns before validating, so no messages are published.
    if (!login.user || !login.user->workplace)
        co_return;
    const qint64 facilityId = login.user->workplace->id;

    // The messages are already published when this throws, so the form can show them.
    if (isInvalidInput())
        throw ValidationException(std::nullopt, std::nullopt,
                                  S::current().validation__invalid_request());

    // The values as validated: a refill while the first request runs must not slip unchecked
    // values into the second.
    const FacilityProfileState& current = state();
    const QString fullName =
        current.lastNameController->text() + u' ' + current.firstNameController->text();
    const QString name = current.facilityNameController->text();
    const QString organization = current.corporationNameController->text();
    const QList<qint64> formats = current.serviceFormats;
    // isInvalidInput fails whenever one of these optionals is empty, so each holds a value here.
    const qint64 numOfTherapist = *current.numOfTherapist();
    const qint64 userCapacity = *current.userCapacity();
    const QUrl website = *current.website();
    const QString phoneNumber = current.phoneNumberController->text();

    // The name is saved first; if that call throws, the facility is not saved.
    co_await userRepository_->updateProfile(fullName);
    co_await facilityRepository_->updateProfile(facilityId, name, organization, formats,
                                                numOfTherapist, userCapacity, website, phoneNumber);
    // Checked after the awaits: the holder may have been retired while the requests ran.
    if (syncSession_ && !isRetired())
        syncSession_();
}

void FacilityProfileStateNotifier::addServiceFormat(qint64 format) {
    update([format](FacilityProfileState& state) {
        // Listed once, at the end: the order is the order of checking.
        state.serviceFormats.removeAll(format);
        // For example, formats [2, 5] plus 2 become [5, 2].
        state.serviceFormats.append(format);
    });
}

void FacilityProfileStateNotifier::removeServiceFormat(qint64 format) {
    // An absent format publishes nothing, so listeners see no change that isn't one.
    if (!state().serviceFormats.contains(format))
        return;
    // removeOne is enough because addServiceFormat keeps each format in the list only once.
    update([format](FacilityProfileState& state) { state.serviceFormats.removeOne(format); });
}

// setText on the buffers publishes no state; only the formats go through update, and
// validationErrors is left as it was.
void FacilityProfileStateNotifier::fill(const Facility& facility, const User& user) {
    const FacilityProfileState& current = state();
    current.corporationNameController->setText(facility.organization);
    current.facilityNameController->setText(facility.name);
    current.numOfTherapistController->setText(QString::number(facility.numOfTherapist));
    current.userCapacityController->setText(QString::number(facility.userCapacity));
    current.websiteController->setText(facility.website.value_or(QString()));
    current.phoneNumberController->setText(facility.phoneNumber.value_or(QString()));
    current.firstNameController->setText(user.firstName());
    current.lastNameController->setText(user.lastName());
    update([&](FacilityProfileState& state) { state.serviceFormats = facility.serviceFormats; });
}

void FacilityProfileStateNotifier::reset() {
    publish(FacilityProfileState::empty());
}
