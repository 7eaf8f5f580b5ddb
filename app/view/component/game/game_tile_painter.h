#pragma once

#include "data/json_cache_manager.h"
#include "view/component/game/game_list_model.h"

#include <QColor>
#include <QRect>

class QPainter;

// Draws one game tile and tells which of its elements lies under a point. Shared by the grid
// (details, download, update and favourite shown) and the launch queue (image, title and delete).
class GameTilePainter {
public:
    enum class Element { None, Tile, Info, Update, Favorite, Delete, Download, Cancel };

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
        // The download button, a disc in the middle of the centre band.
        QRect download;
        QRect sensor;
        // The progress block: state, label, bar with its cancel cross, rate and time left.
        QRect progressState;
        QRect progressLabel;
        QRect progressBar;
        QRect cancel;
        QRect progressRate;
        // The darker ground under the progress block's texts.
        QRect progressGround;
        // Whether the progress block ends above the sensor label. On a narrow tile it cannot (its
        // rate line reaches down into the label's band), and the label gives way while a
        // download shows its progress.
        bool sensorClearOfProgress = true;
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
        bool cancel = false;
    };
    static Visibility visibility(const GameListModel::Tile& tile, const Options& options);

    // The game's icon for a tile `width` wide, from the application's image cache; with `load`,
    // starts loading it when it is not in memory (imageReady follows). None without an icon URL.
    static JsonCacheManager::Lookup picture(const Game& game, int width, qreal devicePixelRatio,
                                            bool load = true);
    // `picture` None: the grey "NO IMAGE" box; Loading: the grey box alone. `ground` is the
    // colour around the tile, which its rounded corners show.
    static void paint(QPainter& painter, const QRect& rect, const GameListModel::Tile& tile,
                      const Options& options, const JsonCacheManager::Lookup& picture,
                      const QColor& ground);
    // The pressable element at `point` (relative to the tile's top left).
    static Element elementAt(const QPoint& point, int width, const GameListModel::Tile& tile,
                             const Options& options);

private:
    // The progress block of a downloading tile (none without a download), on a painter whose
    // origin is the tile's top left.
    static void paintProgress(QPainter& painter, const Layout& box, const GameListModel::Tile& tile,
                              const Visibility& shown);
};
