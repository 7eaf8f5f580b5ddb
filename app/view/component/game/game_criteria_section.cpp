/*
 * Builds the filter bar in one row sized by stretch shares: a favourites CheckBoxTile, a divider,
 * a label with one CriteriaButton per kind, and Reset. State runs one way. Presses start
 * GameListNotifier operations with startOwned, and fieldsChanged makes showFilter set the controls
 * from the notifier's state. Changes on the login notifier call retranslate, which refreshes texts
 * and the offline state of the controls. resizeEvent derives the bar's height, margins and text
 * size from its width.
 */
#include "view/component/game/game_criteria_section.h"

#include "l10n/s.h"
#include "support/async.h"
#include "view/component/check_box_tile.h"
#include "view/component/game/criteria_button.h"
#include "view/component/game/select_game_criteria_modal.h"
#include "view/component/offline_unavailable.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <iterator>

namespace {
constexpr QColor kGround(0xe4, 0xe8, 0xe8);
constexpr QColor kDivider(0xb0, 0xb6, 0xb6);
constexpr QColor kLabelColor(0x42, 0x42, 0x42);
// The bar's height per width.
constexpr double kHeightShare = 0.048;
// Shares of the width, from left to right.
constexpr int kFavoriteShare = 4;
constexpr int kFilterShare = 10;
constexpr int kFreeShare = 1;
constexpr int kResetShare = 4;

// Runs a press's work; nothing of it may throw into the event loop.
template <typename Work> void guarded(Work&& work) {
    // Any exception goes to Async::reportFailure instead of unwinding through Qt's signal
    // dispatch.
    try {
        work();
    } catch (...) {
        Async::reportFailure(std::current_exception());
    }
}
} // namespace

GameCriteriaSection::GameCriteriaSection(GameListNotifier* games, LoginUserNotifier* login,
                                         QWidget* parent)
    : QWidget(parent), games_(games) {
    setObjectName(QStringLiteral("gameCriteriaSection"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // games_ is a QPointer, so it is checked on each toggle; the box's new value becomes the
    // favourites-only operation.
    favorite_ = new CheckBoxTile(QString(), false, [this](bool value) {
        if (games_)
            games_->startOwned(games_->toggleOnlyFavorite(value));
    });
    favorite_->setObjectName(QStringLiteral("favoriteOnlyTile"));
    favorite_->box()->setObjectName(QStringLiteral("favoriteOnlyBox"));
    favorite_->textButton()->setObjectName(QStringLiteral("favoriteOnlyText"));

    auto* divider = new QWidget;
    divider->setObjectName(QStringLiteral("criteriaDivider"));
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, kDivider);
    divider->setPalette(dividerPalette);

    auto* filters = new QWidget;
    filters->setObjectName(QStringLiteral("criteriaFilters"));
    auto* filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filtering_ = new QLabel;
    filtering_->setObjectName(QStringLiteral("criteriaFilteringLabel"));
    filtering_->setTextFormat(Qt::PlainText);
    QPalette labelPalette = filtering_->palette();
    labelPalette.setColor(QPalette::WindowText, kLabelColor);
    filtering_->setPalette(labelPalette);
    filterRow->addWidget(filtering_);
    for (const CriteriaKind kind : CriteriaKindExt::values()) {
        auto* button = new CriteriaButton;
        // For example, "criteriaSensorButton".
        button->setObjectName(u"criteria" + CriteriaKindExt::objectNamePart(kind) + u"Button");
        connect(button, &CriteriaButton::clicked, this,
                [this, kind] { guarded([&] { press(kind); }); });
        // Equal stretch gives the three kind buttons equal widths.
        filterRow->addWidget(button, 1);
        // QMap orders by the enum's value, so showFilter and retranslate visit Sensor, BodyPart,
        // Move in turn.
        buttons_.insert(kind, button);
    }

    reset_ = new CriteriaButton;
    reset_->setObjectName(QStringLiteral("criteriaResetButton"));
    // Reset never shows as active.
    reset_->setCheckable(false);
    connect(reset_, &CriteriaButton::clicked, this, [this] {
        guarded([&] {
            if (games_)
                games_->startOwned(games_->resetFiltering());
        });
    });

    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->addWidget(favorite_, kFavoriteShare);
    row->addWidget(divider);
    row->addSpacing(16);
    row->addWidget(filters, kFilterShare);
    row->addStretch(kFreeShare);
    row->addWidget(reset_, kResetShare);

    // In the order a person reads the bar.
    QWidget* order[] = {favorite_->box(),
                        favorite_->textButton(),
                        buttons_.value(CriteriaKind::Sensor),
                        buttons_.value(CriteriaKind::BodyPart),
                        buttons_.value(CriteriaKind::Move),
                        reset_};
    // Each pair links one control to the next, giving one chain from the box to Reset.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    if (games_)
        connect(games_, &GameListNotifier::fieldsChanged, this, &GameCriteriaSection::follow);
    login_ = login;
    // Any change on the login notifier retranslates, since the offline flag the controls depend on
    // lives in its state.
    if (login)
        connect(login, &StateNotifierBase::changed, this, &GameCriteriaSection::retranslate);
    // The texts and the controls' state are set once at construction, before any signal arrives.
    retranslate();
    showFilter();
}

void GameCriteriaSection::follow(GameListState::Fields fields) {
    // The clock and the catalogue's other fields leave the bar as it is.
    constexpr quint32 shown = GameListState::SelectedSensorIds | GameListState::SelectedMoveIds |
                              GameListState::SelectedBodyPartIds | GameListState::OnlyFavorite;
    if (fields.toInt() & shown)
        showFilter();
}

void GameCriteriaSection::showFilter() {
    if (!games_)
        return;
    const GameListState& state = games_->state();
    // The tile is set only when its state differs from the catalogue's.
    if (favorite_->isChecked() != state.onlyFavorite)
        favorite_->setChecked(state.onlyFavorite);
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it)
        it.value()->setActive(!CriteriaKindExt::selectedIds(state, it.key()).isEmpty());
}

void GameCriteriaSection::retranslate() {
    const S& s = S::current();
    // Text and accessible name change together, and only when the text differs.
    const auto setText = [](QAbstractButton* button, const QString& text) {
        if (button->text() == text)
            return;
        button->setText(text);
        button->setAccessibleName(text);
    };
    if (favorite_->label() != s.button__favorite())
        favorite_->setLabel(s.button__favorite());
    if (filtering_->text() != s.label__filtering())
        filtering_->setText(s.label__filtering());
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it)
        setText(it.value(), CriteriaKindExt::label(it.key()));
    setText(reset_, s.button__reset_filtering());
    // The criteria come from the service, and so do the favourites.
    const bool offline = login_ && login_->state().offline;
    for (QWidget* control :
         {static_cast<QWidget*>(favorite_->box()), static_cast<QWidget*>(favorite_->textButton()),
          static_cast<QWidget*>(reset_)})
        OfflineUnavailable::apply(control, offline);
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it)
        OfflineUnavailable::apply(it.value(), offline);
}

void GameCriteriaSection::press(CriteriaKind kind) {
    if (!games_)
        return;
    // The kind's filter is cleared at once, without waiting for the reconciliation that follows:
    // the dialog opens over an unfiltered kind, and closing it without a choice leaves it so.
    games_->startOwned(CriteriaKindExt::setSelectedIds(*games_, kind, {}));
    SelectGameCriteriaModal::open(kind, games_, this);
}

void GameCriteriaSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // For a 1280 px bar: height round(61.44) = 61, text 61·3/10 = 18 (kept within 10..22), margin
    // max(4, 10) = 10, and side margins of 20.
    const int height = std::max(1, qRound(width() * kHeightShare));
    // The height is fixed only when it changes, so a resize that keeps the width does not set it
    // again.
    if (this->height() != height)
        setFixedHeight(height);
    // Texts and controls scale with the bar.
    const int textSize = std::clamp(height * 3 / 10, 10, 22);
    const int margin = std::max(4, height / 6);
    layout()->setContentsMargins(margin * 2, margin, margin * 2, margin);
    static_cast<QHBoxLayout*>(layout())->setSpacing(0);
    favorite_->setTextPixelSize(textSize);
    QFont labelFont = filtering_->font();
    // The font is replaced only when its size changes.
    if (labelFont.pixelSize() != textSize) {
        labelFont.setPixelSize(textSize);
        filtering_->setFont(labelFont);
    }
    // The gap between the label and the kind buttons grows with the bar, equal to its margin.
    static_cast<QHBoxLayout*>(filtering_->parentWidget()->layout())->setSpacing(margin);
    for (CriteriaButton* button : std::as_const(buttons_))
        button->setTextPixelSize(textSize);
    reset_->setTextPixelSize(textSize);
}

// The light ground covers the whole bar; the children draw over it.
void GameCriteriaSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kGround);
}
