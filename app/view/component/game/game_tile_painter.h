#pragma once

#include "view/component/game/game_list_model.h"

#include <QPixmap>
#include <QRect>

#include <optional>

class QPainter;

// Draws one game tile and tells which of its elements lies under a point. Shared by the grid
// (details, download, update and favourite shown) and the launch queue (image, title and delete).
class GameTilePainter {
public:
    enum class Element { None, Tile, Info, Update, Favorite, Delete, Download };

    struct Options {
        bool details = true;
        bool download = true;
        bool update = true;
        bool favorite = true;
        bool remove = false;
    };

    // The tile's rectangles for width `w` (height w * 0.8), relative to its top left.
    struct Layout {
        QRect image;
        QRect title;
        QRect info;
        QRect update;
        QRect favorite;
        QRect remove;
        QRect centre;
        QRect sensor;
    };
    static Layout layout(int width);

    // Which elements a tile in this state shows.
    struct Visibility {
        bool sensor = false;
        bool dim = false;
        bool info = false;
        bool update = false;
        bool favorite = false;
        bool remove = false;
        bool upgrade = false;
        bool download = false;
        bool progress = false;
    };
    static Visibility visibility(const GameListModel::Tile& tile, const Options& options);

    // `image` null: the grey "NO IMAGE" box.
    static void paint(QPainter& painter, const QRect& rect, const GameListModel::Tile& tile,
                      const Options& options, const std::optional<QPixmap>& image);
    // The pressable element at `point` (relative to the tile's top left).
    static Element elementAt(const QPoint& point, int width, const GameListModel::Tile& tile,
                             const Options& options);
};
