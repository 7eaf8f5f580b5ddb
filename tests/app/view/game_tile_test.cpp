// Which elements a game tile shows in each state, in the grid and in the launch queue, and what
// its painting puts where.

#include "view/component/game/game_tile_painter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The visible elements, by short name, in a fixed order.
QStringList shownElements(const GameTilePainter::Visibility& v) {
    QStringList names;
    // The order here fixes the order of every expected list. The remove flag is reported as
    // "delete" to match the element name used for presses.
    const std::pair<bool, const char*> all[] = {{v.sensor, "sensor"},     {v.dim, "dim"},
                                                {v.info, "info"},         {v.update, "update"},
                                                {v.favorite, "favorite"}, {v.remove, "delete"},
                                                {v.upgrade, "upgrade"},   {v.download, "download"},
                                                {v.progress, "progress"}, {v.cancel, "cancel"}};
    for (const auto& [shown, name] : all) {
        if (shown)
            names << QString::fromLatin1(name);
    }
    return names;
}
} // namespace

// Tests the painter's static visibility, layout, hit-test and paint functions against tiles built
// by tileIn.
class GameTileTest : public QObject {
    Q_OBJECT

private slots:
    // In the grid, a latest game shows only the sensor, info and favourite elements. Not
    // installed, downloading and closed tiles add the dim layer. A closed game offers upgrade
    // instead of download even when installed. Needs-update shows update without dimming. In the
    // queue, only delete remains, plus progress while a download runs.
    void elementsFollowTheState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("inQueue");
        QTest::addColumn<QStringList>("shown");
        const QStringList grid{u"sensor"_s, u"info"_s, u"favorite"_s};
        QTest::newRow("not installed")
            << u"not installed"_s << false
            << QStringList{u"sensor"_s, u"dim"_s, u"info"_s, u"favorite"_s, u"download"_s};
        QTest::newRow("downloading")
            << u"downloading"_s << false << QStringList{u"sensor"_s,   u"dim"_s,      u"info"_s,
                                                        u"favorite"_s, u"progress"_s, u"cancel"_s};
        QTest::newRow("updating") << u"updating"_s << false
                                  << QStringList{u"sensor"_s,   u"dim"_s,      u"info"_s,
                                                 u"favorite"_s, u"progress"_s, u"cancel"_s};
        QTest::newRow("needs update")
            << u"needs update"_s << false
            << QStringList{u"sensor"_s, u"info"_s, u"update"_s, u"favorite"_s};
        QTest::newRow("latest") << u"latest"_s << false << grid;
        QTest::newRow("closed by plan")
            << u"closed"_s << false
            << QStringList{u"sensor"_s, u"dim"_s, u"info"_s, u"favorite"_s, u"upgrade"_s};
        QTest::newRow("closed and installed")
            << u"closed installed"_s << false
            << QStringList{u"sensor"_s, u"dim"_s, u"info"_s, u"favorite"_s, u"upgrade"_s};
        QTest::newRow("queue entry") << u"latest"_s << true << QStringList{u"delete"_s};
        QTest::newRow("queue entry downloading")
            << u"downloading"_s << true << QStringList{u"delete"_s, u"progress"_s};
    }
    void elementsFollowTheState() {
        QFETCH(QString, state);
        QFETCH(bool, inQueue);
        QFETCH(QStringList, shown);
        Game game;
        game.id = 4;
        const GameListModel::Tile tile = tileIn(state, game);
        GameTilePainter::Options options;
        if (inQueue)
            options = GameTilePainter::Options{false, false, false, false, true};
        QCOMPARE(shownElements(GameTilePainter::visibility(tile, options)), shown);
    }

    // A press lands on the element drawn there, and only on one that is shown.
    void pressesFindTheElementsDrawn() {
        Game game;
        game.id = 4;
        const GameTilePainter::Options grid;
        const GameTilePainter::Options queue{false, false, false, false, true};
        for (const int width : {120, 315}) {
            const GameTilePainter::Layout box = GameTilePainter::layout(width);
            const GameListModel::Tile downloading = tileIn(u"downloading"_s, game);
            QCOMPARE(GameTilePainter::elementAt(box.cancel.center(), width, downloading, grid),
                     GameTilePainter::Element::Cancel);
            // On some widths the queue's delete area can cover the cancel button's centre. The
            // Tile expectation is checked only when it does not.
            if (!box.remove.contains(box.cancel.center()))
                QCOMPARE(GameTilePainter::elementAt(box.cancel.center(), width, downloading, queue),
                         GameTilePainter::Element::Tile);
            QCOMPARE(GameTilePainter::elementAt(box.remove.center(), width, downloading, queue),
                     GameTilePainter::Element::Delete);
            QCOMPARE(GameTilePainter::elementAt(box.info.center(), width, downloading, grid),
                     GameTilePainter::Element::Info);
            const GameListModel::Tile notInstalled = tileIn(u"not installed"_s, game);
            QCOMPARE(GameTilePainter::elementAt(box.centre.center(), width, notInstalled, grid),
                     GameTilePainter::Element::Download);
            // A not-installed tile shows no update button, so a press in its area falls through to
            // the tile itself.
            QCOMPARE(GameTilePainter::elementAt(box.update.center(), width, notInstalled, grid),
                     GameTilePainter::Element::Tile);
            const GameListModel::Tile needsUpdate = tileIn(u"needs update"_s, game);
            QCOMPARE(GameTilePainter::elementAt(box.update.center(), width, needsUpdate, grid),
                     GameTilePainter::Element::Update);
            // The progress block's parts stay inside the image.
            for (const QRect& part : {box.progressState, box.progressLabel, box.progressBar,
                                      box.cancel, box.progressRate})
                QVERIFY2(box.image.contains(part), qPrintable(QString::number(width)));
        }
    }

    // The bar fills with the share that has arrived, never beyond; while the length is unknown a
    // short piece of it moves instead of a full bar.
    void progressBarShowsTheShareOrMoves_data() {
        // least and most bound the share of the bar's middle row that is filled white.
        QTest::addColumn<qint64>("total"); // -1: unknown
        QTest::addColumn<qint64>("received");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");
        QTest::newRow("half") << qint64(1000) << qint64(500) << 0.4 << 0.6;
        QTest::newRow("more than announced: full, no further")
            << qint64(1000) << qint64(350'000) << 0.95 << 1.0;
        // With no length known, the moving piece covers 15–35% of the bar rather than a share of
        // the download.
        QTest::newRow("length unknown: a moving piece")
            << qint64(-1) << qint64(350'000'000) << 0.15 << 0.35;
    }
    void progressBarShowsTheShareOrMoves() {
        QFETCH(qint64, total);
        QFETCH(qint64, received);
        QFETCH(double, least);
        QFETCH(double, most);
        Game game;
        game.id = 4;
        GameListModel::Tile tile = tileIn(u"downloading"_s, game);
        if (total >= 0)
            tile.progress->totalBytes = total;
        tile.progress->receivedBytes = received;
        const int width = 315;
        const GameTilePainter::Layout box = GameTilePainter::layout(width);
        // The image is made taller than the tile image by its top offset plus 200 pixels, so the
        // whole layout, including the progress block, fits inside.
        QImage image(box.image.size() + QSize(0, box.image.top() + 200), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        JsonCacheManager::Lookup picture;
        picture.status = JsonCacheManager::Lookup::Status::None;
        // The picture lookup has status None, and the background and fill are black. Only the
        // painted elements add light pixels.
        GameTilePainter::paint(painter, image.rect(), tile, GameTilePainter::Options{}, picture,
                               Qt::black);
        painter.end();
        // The filled part is opaque white; the rest of the track is translucent.
        const int row = box.progressBar.center().y();
        int filled = 0;
        for (int x = box.progressBar.left(); x <= box.progressBar.right(); ++x) {
            const QColor pixel = image.pixelColor(x, row);
            // Each channel must exceed 245 to count as filled, since the translucent track over
            // black stays well below that.
            if (pixel.red() > 245 && pixel.green() > 245 && pixel.blue() > 245)
                ++filled;
        }
        const double share = double(filled) / double(box.progressBar.width());
        QVERIFY2(share >= least && share <= most, qPrintable(QString::number(share)));
    }

    // A downloading tile paints its progress block (state, amounts, bar, rate and time left)
    // and its sensor label apart: on a tile too narrow for both (150 % scaling on a 1366 x 768
    // screen gives tiles about 150 pixels wide) the label gives way while the download runs.
    void progressAndSensorLabelDoNotOverlap_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("labelShown");
        QTest::newRow("120 px") << 120 << 1.0 << false;
        QTest::newRow("150 px at 150 %") << 150 << 1.5 << false;
        QTest::newRow("180 px") << 180 << 1.0 << false;
        QTest::newRow("216 px (1280 x 720 window)") << 216 << 1.0 << true;
        QTest::newRow("315 px") << 315 << 1.0 << true;
        QTest::newRow("315 px at 150 %") << 315 << 1.5 << true;
    }
    // Renders three tiles per width. Pixels that differ between both and progressOnly belong to
    // the sensor label, and pixels that differ between progressOnly and neither belong to the
    // progress block. A pixel in both sets is an overlap, and up to five are reported.
    void progressAndSensorLabelDoNotOverlap() {
        QFETCH(int, width);
        QFETCH(qreal, ratio);
        QFETCH(bool, labelShown);
        Game withSensor;
        withSensor.id = 4;
        withSensor.name = u"Kite Flight"_s;
        withSensor.sensors = {Sensor(1, u"Depth camera"_s, std::nullopt)};
        Game withoutSensor = withSensor;
        withoutSensor.sensors.clear();
        const auto render = [width, ratio](const Game& game, bool downloading) {
            GameListModel::Tile tile =
                tileIn(downloading ? u"downloading"_s : u"not installed"_s, game);
            if (downloading) {
                // 26 MB of 1.24 GB at 3 MB/s with 405 s left, so the amounts, the rate and the
                // time left are all painted.
                tile.progress->totalBytes = 1'240'000'000;
                tile.progress->receivedBytes = 26'000'000;
                tile.progress->bytesPerSecond = 3'000'000;
                tile.progress->secondsLeft = 405;
            }
            // The tile height is four fifths of its width, so 150 px gives 120. The image holds
            // size × ratio physical pixels, and painting uses logical coordinates.
            const QSize size(width, width * 4 / 5);
            QImage image(size * ratio, QImage::Format_ARGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            GameTilePainter::paint(painter, QRect(QPoint(0, 0), size), tile,
                                   GameTilePainter::Options{},
                                   {JsonCacheManager::Lookup::Status::None, {}}, Qt::white);
            painter.end();
            return image;
        };
        // What the label adds to a downloading tile, and what the progress block adds to a
        // tile.
        const QImage both = render(withSensor, true);
        const QImage progressOnly = render(withoutSensor, true);
        const QImage neither = render(withoutSensor, false);
        int labelPixels = 0;
        QStringList overlap;
        for (int y = 0; y < both.height(); ++y) {
            for (int x = 0; x < both.width(); ++x) {
                const bool label = both.pixel(x, y) != progressOnly.pixel(x, y);
                const bool progress = progressOnly.pixel(x, y) != neither.pixel(x, y);
                labelPixels += label;
                if (label && progress && overlap.size() < 5)
                    overlap << QString::number(x) + u',' + QString::number(y);
            }
        }
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap.join(u' ')));
        // The rows where the tile is 180 px or narrower expect the label to give way completely
        // while downloading.
        QCOMPARE(labelPixels > 0, labelShown);
    }

private:
    // Maps a state name to a tile. Names starting with "closed" are not open. Not installed,
    // downloading and plain closed are NOT_YET; needs update and updating are NEEDED_TO_UPDATE;
    // any other name, including "closed installed", is LATEST. Only downloading and updating get a
    // progress entry, tied to the game id.
    static GameListModel::Tile tileIn(const QString& state, const Game& game) {
        GameListModel::Tile tile;
        tile.game = game;
        tile.open = !state.startsWith(u"closed");
        tile.downloadStatus =
            state == u"not installed" || state == u"downloading" || state == u"closed"
                ? GameDownloadStatus::NOT_YET
            : state == u"needs update" || state == u"updating"
                ? GameDownloadStatus::NEEDED_TO_UPDATE
                : GameDownloadStatus::LATEST;
        if (state == u"downloading" || state == u"updating") {
            tile.progress = GameDownloadProgress{};
            tile.progress->gameId = game.id;
        }
        tile.updating = state == u"updating";
        return tile;
    }
};

// Unlike the catalogue test, this uses QTEST_MAIN, which creates a GUI application object;
// painting text with QPainter requires one.
QTEST_MAIN(GameTileTest)
#include "game_tile_test.moc"
