/*
 * Translates each CriteriaKind into what the rest of the criteria code needs: its label, its
 * object-name fragment, the two GameListState fields it owns, its selected ids in a state, and the
 * notifier operation that sets them. Callers can then write one path for all three kinds instead
 * of a switch of their own. Each switch names every enumerator. The trailing returns are reached
 * only for a value outside the three kinds.
 */
#include "view/component/game/criteria_kind.h"

#include "l10n/s.h"
#include "view/notifier/game_list_notifier.h"

// The section adds its buttons in this order, so it is also the left-to-right order on screen.
QList<CriteriaKind> CriteriaKindExt::values() {
    return {CriteriaKind::Sensor, CriteriaKind::BodyPart, CriteriaKind::Move};
}

// The text is read from S::current() on every call, so a language change shows only when a caller
// asks again, as the section's retranslate does.
QString CriteriaKindExt::label(CriteriaKind kind) {
    const S& s = S::current();
    switch (kind) {
    case CriteriaKind::Sensor:
        return s.button__sensor();
    case CriteriaKind::BodyPart:
        return s.button__body_part();
    case CriteriaKind::Move:
        return s.button__move();
    }
    // Only for a value outside the three kinds; the label is then empty.
    return {};
}

QString CriteriaKindExt::objectNamePart(CriteriaKind kind) {
    switch (kind) {
    case CriteriaKind::Sensor:
        return QStringLiteral("Sensor");
    case CriteriaKind::BodyPart:
        return QStringLiteral("BodyPart");
    case CriteriaKind::Move:
        return QStringLiteral("Move");
    }
    return {};
}

// These fields are bits in the masks that fieldsChanged carries; the list model tests this one to
// know when to take a new list.
GameListState::Field CriteriaKindExt::listField(CriteriaKind kind) {
    switch (kind) {
    case CriteriaKind::Sensor:
        return GameListState::Sensors;
    case CriteriaKind::BodyPart:
        return GameListState::BodyParts;
    case CriteriaKind::Move:
        return GameListState::Moves;
    }
    return GameListState::Sensors;
}

GameListState::Field CriteriaKindExt::selectionField(CriteriaKind kind) {
    switch (kind) {
    case CriteriaKind::Sensor:
        return GameListState::SelectedSensorIds;
    case CriteriaKind::BodyPart:
        return GameListState::SelectedBodyPartIds;
    case CriteriaKind::Move:
        return GameListState::SelectedMoveIds;
    }
    return GameListState::SelectedSensorIds;
}

// The result refers into `state`, so it stays valid only while that state lives. Move breaks to
// the shared return so that every path ends in a reference, since a reference cannot be
// default-built.
const QList<qint64>& CriteriaKindExt::selectedIds(const GameListState& state, CriteriaKind kind) {
    switch (kind) {
    case CriteriaKind::Sensor:
        return state.selectedSensorIds;
    case CriteriaKind::BodyPart:
        return state.selectedBodyPartIds;
    case CriteriaKind::Move:
        break;
    }
    return state.selectedMoveIds;
}

// Hands back the notifier's task without awaiting it; the caller starts it, as the section does
// with startOwned.
QCoro::Task<void> CriteriaKindExt::setSelectedIds(GameListNotifier& games, CriteriaKind kind,
                                                  QList<qint64> ids) {
    switch (kind) {
    case CriteriaKind::Sensor:
        return games.setSensorIds(std::move(ids));
    case CriteriaKind::BodyPart:
        return games.setBodyPartIds(std::move(ids));
    case CriteriaKind::Move:
        break;
    }
    return games.setMoveIds(std::move(ids));
}
