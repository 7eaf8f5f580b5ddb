#pragma once

#include <QListView>

class GameCriteriaListModel;

// The selection dialog's grid: 4 tiles a row, 12 pixels apart, each 4 : 3 with the criterion's
// icon in a 16 : 9 box as wide as the tile, its name on a dark label below and a check badge when
// it is selected. One view over the model with a painting delegate. A clock tick repaints the
// icon boxes of the tiles whose icon changed, nothing else. A click, Enter or Space chooses the
// tile; the arrow keys move between tiles.
class GameCriteriaGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kGap = 12;

    explicit GameCriteriaGrid(GameCriteriaListModel* model, QWidget* parent = nullptr);

    GameCriteriaListModel* criteriaModel() const { return model_; }
    QSize tileSize() const { return tileSize_; }

    // The parts of a tile `width` wide, relative to its top left.
    struct Layout {
        QRect icon;
        QRect label;
        QRect badge;
    };
    static Layout layout(int width);
    // The tile and its icon box of `row` in the viewport.
    QRect tileRect(int row) const;
    QRect iconRect(int row) const;

signals:
    void chosen(qint64 criteriaId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateGeometryOfTiles();
    void repaintIcons(const QList<int>& rows);
    void imageArrived(const QUrl& url);
    void choose(const QModelIndex& index);

    GameCriteriaListModel* model_;
    QSize tileSize_{160, 120};
};
