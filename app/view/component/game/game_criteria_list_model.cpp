/*
 * Holds one kind's list, copied from GameListNotifier's state, together with the clock's whole
 * second, and serves it as rows with name, id, icon URL and selection. The selection is fixed at
 * construction. Names stay empty until setLocale gives a locale. It follows fieldsChanged. When
 * the kind's list changes, it refreshes in place if the ids are unchanged and resets the model
 * otherwise. When the clock's second changes, it emits iconsChanged for the rows whose icon chosen
 * by time differs.
 */
#include "view/component/game/game_criteria_list_model.h"

#include "l10n/s.h"
#include "view/notifier/game_list_notifier.h"

#include <type_traits>

GameCriteriaListModel::GameCriteriaListModel(GameListNotifier* games, CriteriaKind kind,
                                             QList<qint64> selection, QObject* parent)
    : QAbstractListModel(parent), games_(games), kind_(kind), selection_(std::move(selection)) {
    // Without a notifier the model stays empty and unconnected, with a timestamp of 0.
    if (!games_)
        return;
    const GameListState& state = games_->state();
    timestamp_ = state.dateTime.toSecsSinceEpoch();
    takeList(state);
    connect(games_, &GameListNotifier::fieldsChanged, this, &GameCriteriaListModel::follow);
}

// Only the list of kind_ is copied; the other two stay empty, and rowCount and criteria read only
// the matching one.
void GameCriteriaListModel::takeList(const GameListState& state) {
    switch (kind_) {
    case CriteriaKind::Sensor:
        sensors_ = state.sensors;
        break;
    case CriteriaKind::BodyPart:
        bodyParts_ = state.bodyParts;
        break;
    case CriteriaKind::Move:
        moves_ = state.moves;
        break;
    }
}

namespace {
// Body parts are held through BodyPartPtr and need ->, the other kinds as values. decay_t strips
// the const reference from the loop variable so the type check can match.
template <typename List> QList<qint64> idsOf(const List& list) {
    QList<qint64> ids;
    ids.reserve(list.size());
    for (const auto& item : list) {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, BodyPartPtr>)
            ids.append(item->id());
        else
            ids.append(item.id());
    }
    return ids;
}

QList<qint64> idsOf(const GameListState& state, CriteriaKind kind) {
    switch (kind) {
    case CriteriaKind::Sensor:
        return idsOf(state.sensors);
    case CriteriaKind::BodyPart:
        return idsOf(state.bodyParts);
    case CriteriaKind::Move:
        break;
    }
    return idsOf(state.moves);
}
} // namespace

// The ids of the rows now held, in row order, for comparison with a newly published list.
QList<qint64> GameCriteriaListModel::ids() const {
    QList<qint64> ids;
    for (int row = 0; row < rowCount(); ++row)
        ids.append(criteria(row)->id());
    return ids;
}

void GameCriteriaListModel::follow(GameListState::Fields fields) {
    if (!games_)
        return;
    const GameListState& state = games_->state();
    const qint64 timestamp = state.dateTime.toSecsSinceEpoch();
    // A list change also brings the new second, and the dataChanged or reset it causes repaints
    // the icons too, so no iconsChanged follows.
    if (fields & CriteriaKindExt::listField(kind_)) {
        timestamp_ = timestamp;
        // The same criteria in the same places: only what the rows show may differ.
        if (idsOf(state, kind_) == ids()) {
            takeList(state);
            if (rowCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
        } else {
            beginResetModel();
            takeList(state);
            endResetModel();
        }
        return;
    }
    // Only a change of whole second matters: two ticks within the same second do nothing.
    if (!(fields & GameListState::DateTime) || timestamp == timestamp_)
        return;
    QList<int> rows;
    for (int row = 0; row < rowCount(); ++row) {
        const GameCriteria& item = *criteria(row);
        // Each row's icon is picked for the new second and for timestamp_, which still holds the
        // old one. It is updated only after this loop.
        if (GameCriteriaExt::getIconUrlByTimestamp(item, timestamp) !=
            GameCriteriaExt::getIconUrlByTimestamp(item, timestamp_))
            rows.append(row);
    }
    timestamp_ = timestamp;
    if (!rows.isEmpty())
        emit iconsChanged(rows);
}

int GameCriteriaListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    switch (kind_) {
    case CriteriaKind::Sensor:
        return int(sensors_.size());
    case CriteriaKind::BodyPart:
        return int(bodyParts_.size());
    case CriteriaKind::Move:
        break;
    }
    return int(moves_.size());
}

// Points into the held list, so the pointer is valid only until the next takeList; body parts are
// reached through their shared pointer.
const GameCriteria* GameCriteriaListModel::criteria(int row) const {
    if (row < 0 || row >= rowCount())
        return nullptr;
    switch (kind_) {
    case CriteriaKind::Sensor:
        return &sensors_.at(row);
    case CriteriaKind::BodyPart:
        return bodyParts_.at(row).get();
    case CriteriaKind::Move:
        break;
    }
    return &moves_.at(row);
}

std::optional<QString> GameCriteriaListModel::iconUrl(int row) const {
    const GameCriteria* item = criteria(row);
    return item ? GameCriteriaExt::getIconUrlByTimestamp(*item, timestamp_) : std::nullopt;
}

QStringList GameCriteriaListModel::iconUrls(int row) const {
    const GameCriteria* item = criteria(row);
    return item ? item->iconUrls() : QStringList();
}

// An equal locale, including two absent ones, emits nothing. Otherwise every row's name and
// accessibility roles are reported changed.
void GameCriteriaListModel::setLocale(std::optional<QLocale> locale) {
    if (locale == locale_)
        return;
    locale_ = std::move(locale);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0),
                         {Qt::DisplayRole, Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole});
}

QVariant GameCriteriaListModel::data(const QModelIndex& index, int role) const {
    const GameCriteria* item = index.isValid() ? criteria(index.row()) : nullptr;
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Without a locale the name is empty, not a fallback.
        return locale_ ? item->getName(*locale_) : QString();
    case Qt::AccessibleDescriptionRole:
        // Only a selected criterion gets the localised "selected" description; the rest get an
        // empty one.
        return selection_.contains(item->id()) ? S::current().label__selected() : QString();
    case CriteriaIdRole:
        return item->id();
    case RowNameRole:
        return QString(QStringLiteral("criteriaTile_") + QString::number(item->id()));
    case IconUrlRole: {
        const std::optional<QString> url = iconUrl(index.row());
        return url ? QVariant(*url) : QVariant();
    }
    case SelectedRole:
        return selection_.contains(item->id());
    default:
        return {};
    }
}
