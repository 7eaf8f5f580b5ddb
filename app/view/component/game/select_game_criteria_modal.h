#pragma once

#include "view/component/dialog_frame.h"
#include "view/component/game/criteria_kind.h"

#include <QCoroTask>
#include <QPointer>

class GameCriteriaGrid;
class GameCriteriaListModel;
class GameListNotifier;

// The dialog in which a filter of one kind is chosen: all criteria of the kind as a grid of tiles
// with their icons (a move's two icons alternate with the catalogue's clock) and their names in
// the stored display language. Choosing a tile sets the kind's filter to it and closes the
// dialog; closing it otherwise (beside the panel, Escape, the cross) leaves the filter as it is.
// The dialog deletes itself once closed.
class SelectGameCriteriaModal : public DialogFrame {
    Q_OBJECT
public:
    // `selection`: the criteria shown as chosen when the dialog opens.
    SelectGameCriteriaModal(CriteriaKind kind, GameListNotifier* games, QWidget* host,
                            QList<qint64> selection = {});

    // Opens the dialog over the screen `context` belongs to; null when there is none.
    static SelectGameCriteriaModal* open(CriteriaKind kind, GameListNotifier* games,
                                         QWidget* context);

    CriteriaKind kind() const { return kind_; }
    GameCriteriaGrid* grid() const { return grid_; }
    GameCriteriaListModel* criteriaModel() const { return model_; }

signals:
    // Emitted once, when the dialog closes by any way.
    void closed();

protected:
    QRect panelRect(QSize available) const override;
    void dismiss() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void choose(qint64 criteriaId);
    // Names wait for the stored language: until it has been read they are empty.
    static QCoro::Task<void> readLanguage(QPointer<SelectGameCriteriaModal> dialog);

    CriteriaKind kind_;
    QPointer<GameListNotifier> games_;
    GameCriteriaListModel* model_ = nullptr;
    GameCriteriaGrid* grid_ = nullptr;
    bool closed_ = false;
};
