/*
 * Builds the player profile form from ProfileNotifier's state and keeps it current. Profile
 * changes that touch the text buffers, the body parts or the validation messages rebuild every
 * widget. Other changes only push the chosen values into the existing country, birthday, epilepsy
 * and desired-part widgets. A login-session change rebuilds only when the locale differs from the
 * one the form was built with. Update runs the notifier's updateProfile under the loading overlay
 * and then calls the form's action with the form.
 */
#include "view/component/profile/app_user_form.h"

#include "domain/constant/country.h"
#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/game/launch_button.h"
#include "view/component/profile/date_picker.h"
#include "view/component/profile/form_group.h"
#include "view/component/profile/two_position_toggle.h"
#include "view/component/tovalin_dropdown_menu.h"
#include "view/component/tovalin_text_field.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"
#include "view/notifier/profile_notifier.h"

#include <QPushButton>

namespace {
ProfileNotifier& profileHolder() {
    return Providers::instance().profileNotifier();
}

// form is a QPointer, so the action is skipped when the form is destroyed while the update is
// being awaited.
QCoro::Task<void> save(QPointer<AppUserForm> form, AppUserForm::Action action) {
    Providers& providers = Providers::instance();
    co_await providers.loadingStateNotifier().loading(providers.profileNotifier().updateProfile());
    if (form && action)
        action(form);
}
} // namespace

AppUserForm::AppUserForm(Action action, QWidget* parent)
    : FormColumn(parent), action_(std::move(action)) {
    setObjectName(QStringLiteral("appUserForm"));
    connect(&profileHolder(), &StateNotifierBase::changed, this, &AppUserForm::onStateChanged);
    connect(&Providers::instance().loginUserNotifier(), &StateNotifierBase::changed, this,
            &AppUserForm::onSessionChanged);
    rebuild();
}

void AppUserForm::onStateChanged() {
    const ProfileState& state = profileHolder().state();
    // Buffers, choices and messages are part of the widgets' make-up; the chosen values are not.
    if (state.fullNameController != built_.fullNameController ||
        state.fullNameKanaController != built_.fullNameKanaController ||
        state.diseaseNameController != built_.diseaseNameController ||
        state.bodyParts != built_.bodyParts || state.validationErrors != built_.validationErrors)
        rebuild();
    else
        refresh();
}

void AppUserForm::onSessionChanged() {
    // The session publishes a language change; every text is fetched anew then.
    if (S::currentLocaleName() != builtLocale_)
        rebuild();
}

void AppUserForm::rebuild() {
    const ProfileState& state = profileHolder().state();
    // The state and the locale are stored before building, so the next change is compared against
    // exactly what the widgets show.
    built_ = state;
    builtLocale_ = S::currentLocaleName();
    const S& s = S::current();
    clear();

    addSpacing(32);
    addSection(s.label__full_name());
    addGroup(QStringLiteral("formGroup_full_name"),
             {input(s.label__full_name(), state.validationErrors, "full_name",
                    plainTextField(state.fullNameController, QStringLiteral("fullNameField")))});
    addGroup(
        QStringLiteral("formGroup_full_name_kana"),
        {input(s.label__full_name_kana(), state.validationErrors, "full_name_kana",
               plainTextField(state.fullNameKanaController, QStringLiteral("fullNameKanaField")))});

    addSection(s.label__country());
    // Every country is shown and stored by its own value.
    QList<TovalinDropdownMenu::Entry> countries;
    // Only Japan is listed. Its wire value is both the stored value and the shown text, so
    // state.country is matched against that string.
    for (const Country country : {Country::JAPAN}) {
        const QString value = CountryExt::wireValue(country);
        countries.append({QVariant(value), value});
    }
    // The callback only tells the notifier. The dropdown's shown value is set from the notifier's
    // state in refresh, not from the callback.
    country_ = new TovalinDropdownMenu(
        countries, state.country ? std::optional<QVariant>(*state.country) : std::nullopt,
        [](const QVariant& value) { profileHolder().selectCountry(value.toString()); });
    country_->setObjectName(QStringLiteral("countryDropdown"));
    addGroup(QStringLiteral("formGroup_country"),
             {input(s.label__country(), state.validationErrors, "country", country_)});

    addSection(s.label__birthday());
    // The button shows state.profileSelectLabel(). pickBirthday writes the chosen date to the
    // notifier, and refresh puts the new label here.
    birthday_ = new QPushButton(state.profileSelectLabel());
    birthday_->setObjectName(QStringLiteral("birthdayButton"));
    birthday_->setAccessibleName(s.label__birthday());
    birthday_->setCursor(Qt::PointingHandCursor);
    birthday_->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; border: none; background: transparent; color: #212121;"
        " padding: 4px 2px; } QPushButton:focus { text-decoration: underline; }"));
    connect(birthday_, &QPushButton::clicked, this, &AppUserForm::pickBirthday);
    addGroup(QStringLiteral("formGroup_birthday"),
             {input(s.label__birthday(), state.validationErrors, "birthday", birthday_)});

    addSection(s.label__disease_name());
    // The two positions read the same in every UI language.
    epilepsy_ =
        new TwoPositionToggle(QStringLiteral("なし"), QStringLiteral("あり"), state.isEpilepsy,
                              [](bool value) { profileHolder().setIsEpilepsy(value); });
    epilepsy_->setObjectName(QStringLiteral("epilepsyToggle"));
    QList<TovalinDropdownMenu::Entry> parts;
    // Each entry stores the part's id, and the callback reads it back with toLongLong for
    // setDesiredPart.
    for (const BodyPartPtr& part : std::as_const(state.bodyParts)) {
        // The body part's own name field, whatever the UI language.
        parts.append({QVariant(part->id()), part->name()});
    }
    desiredPart_ = new TovalinDropdownMenu(
        parts, state.desiredPartId ? std::optional<QVariant>(*state.desiredPartId) : std::nullopt,
        [](const QVariant& value) { profileHolder().setDesiredPart(value.toLongLong()); });
    desiredPart_->setObjectName(QStringLiteral("desiredPartDropdown"));
    // The epilepsy input is given no errors and a null key, unlike the other two inputs in this
    // group.
    addGroup(
        QStringLiteral("formGroup_disease"),
        {input(s.label__has_epilepsy(), {}, nullptr, epilepsy_),
         input(s.label__disease_name(), state.validationErrors, "disease_name",
               plainTextField(state.diseaseNameController, QStringLiteral("diseaseNameField"))),
         input(s.label__desired_part(), state.validationErrors, "desired_part", desiredPart_)});

    addSpacing(16);
    LaunchButton* update = addButton(QStringLiteral("profileUpdateButton"), s.button__update());
    connect(update, &QAbstractButton::clicked, this, &AppUserForm::pressUpdate);
    finish();
}

// Keeps the built widgets and only sets their values, so the widgets and their text buffers stay
// in place.
void AppUserForm::refresh() {
    const ProfileState& state = profileHolder().state();
    built_ = state;
    // The QPointer checks skip any widget that is already gone.
    if (country_)
        country_->setValue(state.country ? std::optional<QVariant>(*state.country) : std::nullopt);
    if (birthday_)
        birthday_->setText(state.profileSelectLabel());
    if (epilepsy_)
        epilepsy_->setValue(state.isEpilepsy);
    if (desiredPart_)
        desiredPart_->setValue(state.desiredPartId ? std::optional<QVariant>(*state.desiredPartId)
                                                   : std::nullopt);
}

void AppUserForm::pickBirthday() {
    // Dates run from 1 January 1970 to today, and the calendar opens on today whatever birthday is
    // stored.
    const QDate today = QDate::currentDate();
    DatePicker::open(
        this, today, QDate(1970, 1, 1), today,
        [](QDate date) { profileHolder().setBirthday(date); }, S::current().label__birthday());
}

void AppUserForm::pressUpdate() {
    // this converts to the QPointer that save checks after the await; the coroutine is started
    // detached.
    Async::startDetached(save(this, action_));
}
