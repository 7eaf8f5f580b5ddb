#include "view/component/game/game_list_filter_model.h"

#include "view/component/game/game_list_model.h"
#include "view/notifier/game_list_notifier.h"

#include <algorithm>
#include <functional>

namespace {
constexpr quint32 kCriteria = GameListState::SelectedSensorIds | GameListState::SelectedMoveIds |
                              GameListState::SelectedBodyPartIds | GameListState::OnlyFavorite;

GameListState criteriaOf(const GameListState& state) {
    GameListState criteria;
    criteria.selectedSensorIds = state.selectedSensorIds;
    criteria.selectedMoveIds = state.selectedMoveIds;
    criteria.selectedBodyPartIds = state.selectedBodyPartIds;
    criteria.onlyFavorite = state.onlyFavorite;
    return criteria;
}
} // namespace

GameListFilterModel::GameListFilterModel(GameListNotifier* games, GameListModel* source,
                                         QObject* parent)
    : QAbstractProxyModel(parent), games_(games), source_(source) {
    if (games_) {
        criteria_ = criteriaOf(games_->state());
        connect(games_, &GameListNotifier::fieldsChanged, this, &GameListFilterModel::follow);
    }
    QAbstractProxyModel::setSourceModel(source_);
    rebuild();
    // The catalogue model resets when its games change and otherwise only changes rows' data; any
    // other change of its rows is taken as a reset too.
    const auto beginReset = [this] { beginResetModel(); };
    const auto endReset = [this] {
        rebuild();
        endResetModel();
    };
    connect(source_, &QAbstractItemModel::modelAboutToBeReset, this, beginReset);
    connect(source_, &QAbstractItemModel::modelReset, this, endReset);
    connect(source_, &QAbstractItemModel::rowsAboutToBeInserted, this, beginReset);
    connect(source_, &QAbstractItemModel::rowsInserted, this, endReset);
    connect(source_, &QAbstractItemModel::rowsAboutToBeRemoved, this, beginReset);
    connect(source_, &QAbstractItemModel::rowsRemoved, this, endReset);
    connect(source_, &QAbstractItemModel::rowsAboutToBeMoved, this, beginReset);
    connect(source_, &QAbstractItemModel::rowsMoved, this, endReset);
    connect(source_, &QAbstractItemModel::layoutAboutToBeChanged, this, beginReset);
    connect(source_, &QAbstractItemModel::layoutChanged, this, endReset);
    connect(source_, &QAbstractItemModel::dataChanged, this,
            &GameListFilterModel::followSourceChange);
}

QModelIndex GameListFilterModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex GameListFilterModel::parent(const QModelIndex&) const {
    return {};
}

int GameListFilterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(before_.size() + afterReversed_.size());
}

int GameListFilterModel::columnCount(const QModelIndex& parent) const {
    // The catalogue model is a list.
    return parent.isValid() ? 0 : 1;
}

QModelIndex GameListFilterModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    const int source = sourceRow(proxyIndex.row());
    return source < 0 ? QModelIndex() : source_->index(source, proxyIndex.column());
}

QModelIndex GameListFilterModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.model() != source_)
        return {};
    const int row = rowOf(sourceIndex.row());
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

int GameListFilterModel::sourceRow(int row) const {
    const auto shownBefore = int(before_.size());
    if (row < 0)
        return -1;
    if (row < shownBefore)
        return before_[size_t(row)];
    const auto after = size_t(row - shownBefore);
    return after < afterReversed_.size() ? afterReversed_[afterReversed_.size() - 1 - after] : -1;
}

int GameListFilterModel::rowOf(int source) const {
    const auto inBefore = std::lower_bound(before_.cbegin(), before_.cend(), source);
    if (inBefore != before_.cend() && *inBefore == source)
        return int(inBefore - before_.cbegin());
    const auto inAfter = std::lower_bound(afterReversed_.cbegin(), afterReversed_.cend(), source,
                                          std::greater<int>());
    if (inAfter != afterReversed_.cend() && *inAfter == source)
        return int(before_.size() + (afterReversed_.cend() - inAfter) - 1);
    return -1;
}

void GameListFilterModel::rebuild() {
    before_.clear();
    afterReversed_.clear();
    const int count = source_->rowCount();
    for (int row = 0; row < count; ++row) {
        if (criteria_.isShown(source_->game(row)))
            before_.push_back(row);
    }
}

void GameListFilterModel::follow(GameListState::Fields fields) {
    if (!games_ || !(fields & kCriteria))
        return;
    criteria_ = criteriaOf(games_->state());
    refilter();
}

void GameListFilterModel::refilter() {
    // The catalogue is walked from its last row to its first. The rows shown are the rows shown
    // before that are not yet walked (before_, ascending), then the rows walked that are shown
    // now (afterReversed_, last first); the boundary between the two is where a run of rows
    // joins, and a run of rows that leaves is at the end of before_. Walking from the end keeps
    // every row above the boundary where it was. Between two rows shown before and after, the
    // rows that leave are neighbours, and so are the rows that join: one removal and one insertion
    // for each such stretch.
    afterReversed_.clear();
    afterReversed_.reserve(size_t(source_->rowCount()));
    int leaving = 0;
    std::vector<int> joining;
    const auto flush = [&] {
        if (leaving > 0) {
            const auto last = int(before_.size()) - 1;
            beginRemoveRows({}, last - leaving + 1, last);
            before_.resize(before_.size() - size_t(leaving));
            endRemoveRows();
            leaving = 0;
        }
        if (!joining.empty()) {
            const auto first = int(before_.size());
            beginInsertRows({}, first, first + int(joining.size()) - 1);
            // Walked last first, so the last pushed is the first row of the run.
            afterReversed_.insert(afterReversed_.end(), joining.cbegin(), joining.cend());
            endInsertRows();
            joining.clear();
        }
    };
    for (int source = source_->rowCount() - 1; source >= 0; --source) {
        // The rows leaving stay at the end of before_ until their run is signalled.
        const auto next = qsizetype(before_.size()) - 1 - leaving;
        const bool was = next >= 0 && before_[size_t(next)] == source;
        const bool is = criteria_.isShown(source_->game(source));
        if (was && is) {
            flush();
            before_.pop_back();
            afterReversed_.push_back(source);
        } else if (was) {
            ++leaving;
        } else if (is) {
            joining.push_back(source);
        }
    }
    flush();
    std::reverse(afterReversed_.begin(), afterReversed_.end());
    before_.swap(afterReversed_);
    afterReversed_.clear();
}

void GameListFilterModel::followSourceChange(const QModelIndex& topLeft,
                                             const QModelIndex& bottomRight,
                                             const QList<int>& roles) {
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    // A changed game may now pass the filter or no longer (a favourite under favourites only).
    for (int source = topLeft.row(); source <= bottomRight.row(); ++source) {
        if ((rowOf(source) >= 0) != criteria_.isShown(source_->game(source))) {
            refilter();
            break;
        }
    }
    int first = -1;
    int last = -1;
    const auto emitRun = [&] {
        if (first >= 0)
            emit dataChanged(index(first, 0), index(last, columnCount() - 1), roles);
        first = last = -1;
    };
    for (int source = topLeft.row(); source <= bottomRight.row(); ++source) {
        const int row = rowOf(source);
        if (row < 0)
            continue;
        if (first >= 0 && row == last + 1) {
            last = row;
            continue;
        }
        emitRun();
        first = last = row;
    }
    emitRun();
}
