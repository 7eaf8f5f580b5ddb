/*
 * Builds the facility profile form over FacilityProfileStateNotifier's state. It has text groups
 * for the corporation, facility, capacity, therapists, phone, website and person in charge, plus
 * one check box tile per service format in a grid. A state change that differs only in the chosen
 * service formats just re-checks the tiles. Any other difference, or a new locale from the login
 * session, rebuilds the whole form. relayoutFor sizes the tiles from the form width, and
 * placeTiles flows them into as many columns as fit.
 */
#include "view/component/profile/facility_user_form.h"

#include "domain/constant/service_format.h"
#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/check_box_tile.h"
#include "view/component/game/launch_button.h"
#include "view/component/profile/form_group.h"
#include "view/component/tovalin_text_field.h"
#include "view/notifier/facility_profile_state_notifier.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace {
// Shares of the form width: the indent before the tiles, the width of one tile, and the column
// that a line of tiles must fit in.
constexpr double kTileIndentShare = 0.04;
constexpr double kTileShare = 0.25;
constexpr double kColumnShare = 0.80;
// The size of the groups' labels: 1.6 % of a group, which spans 70 % of the form.
constexpr double kTileTextShare = 0.016 * 0.70;

FacilityProfileStateNotifier& facility() {
    return Providers::instance().facilityProfileNotifier();
}

// As with the player form, the action runs after the awaited update, and only while the form still
// exists.
QCoro::Task<void> save(QPointer<FacilityUserForm> form, FacilityUserForm::Action action) {
    Providers& providers = Providers::instance();
    co_await providers.loadingStateNotifier().loading(
        providers.facilityProfileNotifier().updateProfile());
    if (form && action)
        action(form);
}

// Maps each service format to its label in the current language. The final empty return covers a
// value outside the listed enumerators.
QString labelOf(ServiceFormat format) {
    const S& s = S::current();
    switch (format) {
    case ServiceFormat::CHILD_DEVELOPMENT_SUPPORT_PROGRAM:
        return s.label__child_development_support_program();
    case ServiceFormat::AFTER_SCHOOL_DAY_SERVICE:
        return s.label__after_school_day_service();
    case ServiceFormat::SUPPORT_FOR_NURSERY_VISITS:
        return s.label__support_for_nursery_visits();
    case ServiceFormat::DAYTIME_SUPPORT_SERVICE:
        return s.label__daytime_support_service();
    case ServiceFormat::HOME_CARE:
        return s.label__home_care();
    case ServiceFormat::SHORT_TERM_STAY:
        return s.label__short_term_stay();
    case ServiceFormat::FACILITY_ADMISSION:
        return s.label__facility_admission();
    case ServiceFormat::HOME_REHABILITATION:
        return s.label__home_rehabilitation();
    case ServiceFormat::OTHER:
        return s.label__other();
    }
    return {};
}

// Shortcut for one plain text field whose message is looked up in state.validationErrors under
// key.
FormGroupInput textInput(const FacilityProfileState& state, const QString& label, const char* key,
                         const TextBufferPtr& buffer, const QString& name) {
    return FormColumn::input(label, state.validationErrors, key,
                             FormColumn::plainTextField(buffer, name));
}
} // namespace

FacilityUserForm::FacilityUserForm(Action action, QWidget* parent)
    : FormColumn(parent), action_(std::move(action)) {
    setObjectName(QStringLiteral("facilityUserForm"));
    connect(&facility(), &StateNotifierBase::changed, this, &FacilityUserForm::onStateChanged);
    connect(&Providers::instance().loginUserNotifier(), &StateNotifierBase::changed, this,
            &FacilityUserForm::onSessionChanged);
    rebuild();
}

void FacilityUserForm::onStateChanged() {
    const FacilityProfileState& state = facility().state();
    // A refill writes into the same buffers; only new buffers or new messages need new widgets.
    FacilityProfileState shown = state;
    shown.serviceFormats = built_.serviceFormats;
    if (shown != built_)
        rebuild();
    else
        refresh();
}

void FacilityUserForm::onSessionChanged() {
    if (S::currentLocaleName() != builtLocale_)
        rebuild();
}

void FacilityUserForm::rebuild() {
    const FacilityProfileState& state = facility().state();
    built_ = state;
    builtLocale_ = S::currentLocaleName();
    const S& s = S::current();
    // The tile lists and the grid pointer are reset before clear, so relayoutFor and refresh never
    // reach old widgets. tileColumns_ = 0 makes the next placeTiles lay out the new grid, because
    // every column count it gets is at least 1.
    tiles_.clear();
    tileNumbers_.clear();
    tileGrid_ = nullptr;
    tileColumns_ = 0;
    clear();

    addSpacing(32);
    addSection(s.label__corporation_name() + u"・" + s.label__facility_name());
    addGroup(QStringLiteral("formGroup_corporation_name"),
             {textInput(state, s.label__corporation_name(), "corporation_name",
                        state.corporationNameController, QStringLiteral("corporationNameField"))});
    addGroup(QStringLiteral("formGroup_facility_name"),
             {textInput(state, s.label__facility_name(), "facility_name",
                        state.facilityNameController, QStringLiteral("facilityNameField"))});

    addSection(s.label__service_format());
    addSpacing(12);
    tileArea_ = new QWidget;
    tileArea_->setObjectName(QStringLiteral("serviceFormatTiles"));
    // Sized by the form, never the other way round: the tiles' widths follow the form's.
    tileArea_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tileGrid_ = new QGridLayout(tileArea_);
    tileGrid_->setContentsMargins(0, 0, 0, 0);
    tileGrid_->setSpacing(0);
    tileGrid_->setVerticalSpacing(4);
    // Each tile's callback adds or removes its format's wire number in the notifier. tileNumbers_
    // holds that same number at the same index as tiles_, for refresh.
    for (const ServiceFormat format : ServiceFormatExt::values()) {
        const qint64 number = ServiceFormatExt::wireValue(format);
        auto* tile = new CheckBoxTile(labelOf(format), state.serviceFormats.contains(number),
                                      [number](bool checked) {
                                          if (checked)
                                              facility().addServiceFormat(number);
                                          else
                                              facility().removeServiceFormat(number);
                                      });
        // The object name is "serviceFormat_" followed by the wire number, so each tile can be
        // found by its format.
        tile->setObjectName(u"serviceFormat_" + QString::number(number));
        tiles_.append(tile);
        tileNumbers_.append(number);
    }
    // The tiles are created but not placed here. placeTiles puts them into the grid once
    // relayoutFor knows the width.
    addWidget(tileArea_);
    addSpacing(8);
    // The service format message has no input group of its own. It is shown as a plain red label
    // under the tiles, and only when that key is present.
    if (const auto error = state.validationErrors.constFind(QStringLiteral("service_format"));
        error != state.validationErrors.constEnd()) {
        auto* message = new QLabel(*error);
        message->setObjectName(QStringLiteral("serviceFormatError"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setStyleSheet(QStringLiteral("color: #d32f2f;"));
        addWidget(message);
    }
    addSpacing(12);

    addSection(s.label__user_capacity());
    addGroup(QStringLiteral("formGroup_user_capacity"),
             {textInput(state, s.label__user_capacity(), "user_capacity",
                        state.userCapacityController, QStringLiteral("userCapacityField"))});
    addSection(s.label__therapist());
    addGroup(QStringLiteral("formGroup_num_of_therapist"),
             {textInput(state, s.label__therapist(), "num_of_therapist",
                        state.numOfTherapistController, QStringLiteral("numOfTherapistField"))});
    addSection(s.label__phone_number());
    addGroup(QStringLiteral("formGroup_phone_number"),
             {textInput(state, s.label__phone_number(), "phone_number", state.phoneNumberController,
                        QStringLiteral("phoneNumberField"))});
    // "URL" reads the same in every UI language.
    addSection(QStringLiteral("URL"));
    addGroup(QStringLiteral("formGroup_website"),
             {textInput(state, QStringLiteral("URL"), "website", state.websiteController,
                        QStringLiteral("websiteField"))});
    addSection(s.label__person_in_charge());
    addGroup(QStringLiteral("formGroup_person_in_charge"),
             {textInput(state, s.label__first_name(), "first_name", state.firstNameController,
                        QStringLiteral("firstNameField")),
              textInput(state, s.label__last_name(), "last_name", state.lastNameController,
                        QStringLiteral("lastNameField"))});

    addSpacing(16);
    LaunchButton* update = addButton(QStringLiteral("profileUpdateButton"), s.button__update());
    connect(update, &QAbstractButton::clicked, this, &FacilityUserForm::pressUpdate);
    finish();
}

void FacilityUserForm::refresh() {
    const FacilityProfileState& state = facility().state();
    built_ = state;
    // tiles_ and tileNumbers_ share indexes; a null entry is skipped.
    for (qsizetype i = 0; i < tiles_.size(); ++i) {
        if (tiles_.at(i))
            tiles_.at(i)->setChecked(state.serviceFormats.contains(tileNumbers_.at(i)));
    }
}

void FacilityUserForm::relayoutFor(int width) {
    if (!tileArea_ || !tileGrid_)
        return;
    // Example for width 1000: indent 40, tiles 250 wide, text size qRound(11.2) = 11, and room
    // qRound(800) − 40 = 760, so 760 / 250 = 3 columns.
    const int indent = qRound(width * kTileIndentShare);
    const int tileWidth = std::max(1, qRound(width * kTileShare));
    tileArea_->setContentsMargins(indent, 0, 0, 0);
    const int textSize = std::max(1, qRound(width * kTileTextShare));
    for (CheckBoxTile* tile : std::as_const(tiles_)) {
        if (!tile)
            continue;
        tile->setFixedWidth(tileWidth);
        tile->setTextPixelSize(textSize);
    }
    // As many tiles on a line as fit beside the indent within the column.
    const int room = qRound(width * kColumnShare) - indent;
    // At least one column is used, even when a tile is wider than the room.
    placeTiles(std::max(1, room / tileWidth));
}

void FacilityUserForm::placeTiles(int columns) {
    // With the same column count the grid already has this layout, so nothing moves.
    if (columns == tileColumns_)
        return;
    // Stretches are reset up to the larger of the old and new counts, which includes the old
    // trailing stretch column at index tileColumns_.
    for (int column = 0; column <= std::max(columns, tileColumns_); ++column)
        tileGrid_->setColumnStretch(column, 0);
    tileColumns_ = columns;
    for (CheckBoxTile* tile : std::as_const(tiles_)) {
        if (tile)
            tileGrid_->removeWidget(tile);
    }
    // Tile i goes to row i / columns and column i % columns. With 3 columns, the seventh tile (i =
    // 6) lands in row 2, column 0.
    for (qsizetype i = 0; i < tiles_.size(); ++i) {
        if (tiles_.at(i))
            tileGrid_->addWidget(tiles_.at(i), int(i) / columns, int(i) % columns, Qt::AlignLeft);
    }
    // The lines start at the indent; what is left of the width stays empty on the right.
    tileGrid_->setColumnStretch(columns, 1);
}

void FacilityUserForm::pressUpdate() {
    // Same detached save as the player form; the form becomes the QPointer checked after the
    // update.
    Async::startDetached(save(this, action_));
}
