#pragma once

#include "view/state/game_list_state.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class GameListNotifier;

// The three kinds of filter criteria the criteria section and its dialog work on, in the order the
// section shows them.
enum class CriteriaKind { Sensor, BodyPart, Move };

namespace CriteriaKindExt {
QList<CriteriaKind> values();
// The button's label in the current language: "Sensor", "Body part", "Movement".
QString label(CriteriaKind kind);
// "Sensor", "BodyPart", "Move": the part of object names that tells the kinds apart.
QString objectNamePart(CriteriaKind kind);
// The state's list of all criteria of the kind, and its selected ids.
GameListState::Field listField(CriteriaKind kind);
GameListState::Field selectionField(CriteriaKind kind);
const QList<qint64>& selectedIds(const GameListState& state, CriteriaKind kind);
// The catalogue's filter operation of the kind.
QCoro::Task<void> setSelectedIds(GameListNotifier& games, CriteriaKind kind, QList<qint64> ids);
} // namespace CriteriaKindExt
