/*
 * Holds the profile form's state. sync loads the account from me() and the body-part list, then
 * copies the user's fields into the state and into new text buffers. The setters each change one
 * field. validate publishes a map from field key to message, and updateProfile validates, sends
 * the inputs through the user repository and syncs again. Both coroutines take keepAlive before
 * their first wait, and every change goes through update, so a retired holder publishes nothing.
 */
#include "view/notifier/profile_notifier.h"

#include "domain/constant/country.h"
#include "l10n/s.h"

#include <QTime>

namespace {
// Starts with three empty text buffers so they exist before sync has run; sync then replaces all
// three.
ProfileState initialState() {
    ProfileState state;
    state.fullNameController = makeTextBuffer();
    state.fullNameKanaController = makeTextBuffer();
    state.diseaseNameController = makeTextBuffer();
    return state;
}
} // namespace

ProfileNotifier::ProfileNotifier(std::shared_ptr<UserRepository> userRepository,
                                 std::shared_ptr<BodyPartRepository> bodyPartRepository)
    : StateNotifier(initialState()), userRepository_(std::move(userRepository)),
      bodyPartRepository_(std::move(bodyPartRepository)) {}

QCoro::Task<void> ProfileNotifier::sync() {
    const auto keep = keepAlive();
    // The two loads run one after the other, and the state is edited only after both have
    // returned, so a load that throws leaves the state as it was.
    const UserPtr user = co_await userRepository_->me();
    const QList<BodyPartPtr> bodyParts = co_await bodyPartRepository_->list();
    update([&](ProfileState& state) {
        state.user = user;
        state.bodyParts = bodyParts;
        // A user with no epilepsy answer shows as false.
        state.isEpilepsy = user->isEpilepsy.value_or(false);
        // Only the id of the desired part is kept, the same kind of value that setDesiredPart
        // takes and updateProfile sends.
        state.desiredPartId = user->desiredBodyPart
                                  ? std::optional<qint64>(user->desiredBodyPart->id())
                                  : std::nullopt;
        state.country = user->country;
        // Only the date part is kept; updateProfile sends it back at 00:00.
        state.birthday =
            user->birthday ? std::optional<QDate>(user->birthday->date()) : std::nullopt;
        // New buffers: text typed but not saved gives way to what was loaded.
        state.fullNameController = makeTextBuffer(user->fullName.value_or(QString()));
        state.fullNameKanaController = makeTextBuffer(user->fullNameKana.value_or(QString()));
        state.diseaseNameController = makeTextBuffer(user->diseaseName.value_or(QString()));
    });
}

void ProfileNotifier::validate() {
    const S& s = S::current();
    const ProfileState& current = state();
    QMap<QString, QString> errors;
    // Only a country the form can offer counts: anything else could not be saved and shows as
    // no choice in the drop-down.
    if (!current.country || !CountryExt::fromWireValue(*current.country))
        errors.insert(QStringLiteral("country"), s.validation__required(s.label__country()));
    if (!current.birthday)
        errors.insert(QStringLiteral("birthday"), s.validation__required(s.label__birthday()));
    if (!current.desiredPartId)
        errors.insert(QStringLiteral("desired_part"),
                      s.validation__required(s.label__desired_part()));
    // Not trimmed: a text of spaces counts as an answer.
    if (current.fullNameController->text().isEmpty())
        errors.insert(QStringLiteral("full_name"), s.validation__required(s.label__full_name()));
    if (current.fullNameKanaController->text().isEmpty())
        errors.insert(QStringLiteral("full_name_kana"),
                      s.validation__required(s.label__full_name_kana()));
    if (current.diseaseNameController->text().isEmpty())
        errors.insert(QStringLiteral("disease_name"),
                      s.validation__required(s.label__disease_name()));
    // The map is built from one reading of the state and published whole, so an error from an
    // earlier call disappears once its field is filled. For example, with only the birthday
    // missing, the map has the single key "birthday".
    update([&](ProfileState& state) { state.validationErrors = std::move(errors); });
}

QCoro::Task<void> ProfileNotifier::updateProfile() {
    const auto keep = keepAlive();
    validate();
    // validate has just published its result, so this reads it; nothing is sent while any field
    // has an error.
    if (!state().validationErrors.isEmpty())
        co_return;

    // Read after validate's update, so this is the state that passed validation.
    const ProfileState& current = state();
    UserProfileOptions options;
    options.fullNameKana = current.fullNameKanaController->text();
    // validate has already rejected a missing or unknown country, so fromWireValue gets a value it
    // recognises here; value_or only avoids reading an empty optional.
    options.country = CountryExt::fromWireValue(current.country.value_or(QString()));
    // validate required a birthday, so the dereference has a value; the date is sent at 00:00.
    options.birthday = QDateTime(*current.birthday, QTime(0, 0));
    options.isEpilepsy = current.isEpilepsy;
    options.desiredPart = current.desiredPartId;
    options.diseaseName = current.diseaseNameController->text();
    // The full name goes as its own argument, and the rest goes in options.
    co_await userRepository_->updateProfile(current.fullNameController->text(), options);
    // Reloads so the state holds what was saved; this also replaces the three text buffers with
    // new ones.
    co_await sync();
}

// The country is kept as its wire string; validate checks it against CountryExt.
void ProfileNotifier::selectCountry(std::optional<QString> country) {
    update([&](ProfileState& state) { state.country = std::move(country); });
}

void ProfileNotifier::setBirthday(std::optional<QDate> birthday) {
    update([&](ProfileState& state) { state.birthday = birthday; });
}

void ProfileNotifier::setIsEpilepsy(bool isEpilepsy) {
    update([&](ProfileState& state) { state.isEpilepsy = isEpilepsy; });
}

void ProfileNotifier::setDesiredPart(std::optional<qint64> bodyPartId) {
    update([&](ProfileState& state) { state.desiredPartId = bodyPartId; });
}
