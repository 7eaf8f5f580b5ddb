#pragma once

#include "view/state/game_list_state.h"

#include <QAbstractProxyModel>
#include <QPointer>

#include <vector>

class GameListModel;
class GameListNotifier;

// The catalogue's rows that pass the home screen's filter (the sensors, moves and body parts
// chosen, favourites only), in catalogue order. A change of the filter removes and inserts rows,
// so the grid keeps its place and its current tile where they stay; a game that stops or starts
// passing (a favourite taken away under "favourites only") leaves or joins by itself.
//
// A proxy of its own rather than a QSortFilterProxyModel: that one rebuilds its whole row mapping
// for every run of rows it removes or inserts, which at 10,000 games and a filter that keeps every
// other game makes one change cost several frames. Here a change is one walk over the catalogue,
// with constant work per row and per run.
class GameListFilterModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    GameListFilterModel(GameListNotifier* games, GameListModel* source, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    void follow(GameListState::Fields fields);
    // Brings the rows to what the filter passes now, removing and inserting runs of rows.
    void refilter();
    void followSourceChange(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                            const QList<int>& roles);
    void rebuild();
    // The catalogue row behind `row`, or -1.
    int sourceRow(int row) const;
    // The row showing catalogue row `source`, or -1.
    int rowOf(int source) const;

    QPointer<GameListNotifier> games_;
    GameListModel* source_;
    // The filter's fields of the state last followed; the others stay empty.
    GameListState criteria_;
    // The catalogue rows shown, ascending. While a refilter runs, the rows are `before_` (what was
    // shown, not yet walked) followed by `afterReversed_` (what is shown now, walked, last first).
    std::vector<int> before_;
    std::vector<int> afterReversed_;
};
