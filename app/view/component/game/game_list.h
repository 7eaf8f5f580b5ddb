#pragma once

#include "view/component/game/game_tile_painter.h"

#include <QElapsedTimer>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QTimer>

class GameListFilterModel;
class GameListModel;
class GameListNotifier;
class LoginUserNotifier;

// The catalogue grid: 4 tiles a row, 12 pixels apart, tiles 1.25 times as wide as high, 3 % side
// margins, 24 pixels above the first row; always scrollable. One view over the catalogue model;
// only the visible tiles are painted. The view shows the catalogue model through the filter.
class GameList : public QListView {
    Q_OBJECT
public:
    GameList(GameListNotifier* games, LoginUserNotifier* login, QWidget* parent = nullptr);

    // Every catalogue game; the view's model() holds the rows the filter shows.
    GameListModel* gameModel() const { return model_; }
    // The delegate painted `row` without its picture in memory: it is asked for once the view
    // has stopped moving, if the tile is still on screen.
    void wantPicture(int row);
    // The tile size for the current width.
    QSize tileSize() const { return tileSize_; }

signals:
    // The whole tile was pressed (queue the game).
    void tapped(qint64 gameId);
    // The information button was pressed.
    void detailsRequested(qint64 gameId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Right click, the Menu key, Shift+F10: the actions the tile shows at that moment.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateGeometryOfTiles();
    // The names assistive technology reads, in the current language.
    void retranslate();
    void requestVisiblePictures();
    void press(const QModelIndex& index, GameTilePainter::Element element);

    QPointer<GameListNotifier> games_;
    QPointer<LoginUserNotifier> login_;
    GameListModel* model_;
    GameListFilterModel* shown_;
    QSize tileSize_{200, 160};
    // Rows painted without their pictures since the last request, and since when.
    QSet<int> wanted_;
    QElapsedTimer wantedSince_;
    // The scroll position when the first of them was painted, and the last movement.
    int wantedFrom_ = 0;
    QElapsedTimer lastMove_;
    QTimer pictureTimer_;
};
