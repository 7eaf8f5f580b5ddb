#pragma once

#include "view/component/game/criteria_kind.h"
#include "view/state/game_list_state.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QPointer>

#include <optional>

class GameListNotifier;

// All criteria of one kind, in the catalogue's order, one row each, for the selection dialog's
// grid. It follows the catalogue's list of that kind and its clock: a tick changes only the icon
// of criteria with two icons, and is told by iconsChanged for those rows alone, so the view can
// repaint their icons and nothing else.
class GameCriteriaListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        CriteriaIdRole = Qt::UserRole + 1,
        // "criteriaTile_<id>", the row's name for tests and automation.
        RowNameRole,
        // The icon shown at the clock's current second; invalid when the criterion has none.
        IconUrlRole,
        // bool: the criterion is in the dialog's selection.
        SelectedRole,
    };

    GameCriteriaListModel(GameListNotifier* games, CriteriaKind kind, QList<qint64> selection,
                          QObject* parent = nullptr);

    CriteriaKind kind() const { return kind_; }
    const QList<qint64>& selection() const { return selection_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The criterion of `row`; null outside the rows.
    const GameCriteria* criteria(int row) const;
    // The icon `row` shows now, and all of its icons.
    std::optional<QString> iconUrl(int row) const;
    QStringList iconUrls(int row) const;
    // The names are given in `locale`; without one they are empty (the language is not known yet).
    void setLocale(std::optional<QLocale> locale);
    // Whole seconds since the epoch of the clock value the icons follow.
    qint64 timestamp() const { return timestamp_; }

signals:
    // The clock moved these rows to another icon; nothing else of them changed.
    void iconsChanged(const QList<int>& rows);

private:
    void follow(GameListState::Fields fields);
    void takeList(const GameListState& state);
    QList<qint64> ids() const;

    QPointer<GameListNotifier> games_;
    CriteriaKind kind_;
    QList<qint64> selection_;
    // The list of the kind, as last published; the other two stay empty.
    QList<Sensor> sensors_;
    QList<Move> moves_;
    QList<BodyPartPtr> bodyParts_;
    qint64 timestamp_ = 0;
    std::optional<QLocale> locale_;
};
