// The home screen at size, the whole program in this process (the module's start, a stored login,
// the real services) against the demo service run as its own process, so its CPU time and memory
// count for neither side. Yardsticks, where one applies, are measured in the same run:
//
//  1. 1,000 games, each with its own icon: once the catalogue and the visible icons are in, the
//     CPU time of an idle minute (% of one core) and the resident size (VmRSS); yardstick: a plain
//     Qt Widgets window of the same size (tovalin_minimal_window --idle) idling beside it in its
//     own process.
//  2. 10,000 games: the grid scrolled from top to bottom in steps of a third of its height through
//     its scroll bar, each step followed by a timed synchronous repaint of its viewport, with the
//     event loop running between steps (--pause-ms) so icons arrive as they would: median and
//     worst frame; yardstick: the same over a plain QListView of 10,000 text items on the same
//     grid, in the same place of the same window. The resident size at the top and after the
//     scroll.
//  3. Filter changes through the catalogue's operations (favourites only on and off, one sensor
//     chosen and cleared): from the call to the end of the grid's next paint, median and worst.
//  4. Paints of the grid's viewport over five ticks of the catalogue's clock with nothing else
//     happening.
//  5. The criteria dialog open over the screen with 100 moves of two icons each (the demo
//     service's generated_moves), its visible icons in: over five ticks of the clock, the paints
//     of the dialog's grid and the area they cover, beside the icon boxes of the visible tiles
//     (every one of them changes at each tick), and any other widget painted.
//
// Targets: idle CPU < 0.5 % of a core, VmRSS <= 120 MB; worst frame <= 16 ms; RSS after the
// scroll within 20 MB of the top; a filter change <= 16 ms; no paint per tick; with the criteria
// dialog open, at most the visible tiles' icon boxes once a tick and nothing else.
//
// Needs a display: run under `xvfb-run -a` (bench/home.sh does when there is none) or with
// QT_QPA_PLATFORM=offscreen. The load average is printed with the results: on a busy machine the
// wall times scatter.
//
//   home_bench [--idle-seconds N] [--pause-ms N] [--rounds N] [--size WxH]
// --idle-seconds: length of the idle measurement (default 60); --pause-ms: events processed
// between two scroll steps (default 30); --rounds: filter changes of each kind (default 7);
// --size: the window (default 1400x800).

#include "app_main.h"
#include "data/app_context.h"
#include "data/app_storage.h"
#include "data/json_cache_manager.h"
#include "domain/model/auth.h"
#include "exception_handler.h"
#include "providers.h"
#include "router.h"
#include "support/async.h"
#include "support/copy_directory.h"
#include "support/dot_env.h"
#include "support/task_runner.h"
#include "view/component/game/criteria_button.h"
#include "view/component/game/game_criteria_grid.h"
#include "view/component/game/game_criteria_list_model.h"
#include "view/component/game/game_list.h"
#include "view/component/game/game_list_model.h"
#include "view/component/game/select_game_criteria_modal.h"
#include "view/notifier/game_list_notifier.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPaintEvent>
#include <QProcess>
#include <QScrollBar>
#include <QSet>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int kSmallCatalogue = 1'000;
constexpr int kLargeCatalogue = 10'000;
// The demo service's facility account.
constexpr int kAccountId = 100;

struct Options {
    int idleSeconds = 60;
    int pauseMs = 30;
    int rounds = 7;
    QSize size{1400, 800};
};

std::optional<Options> parse(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i + 1 >= arguments.size())
            return std::nullopt;
        const QString value = arguments[++i];
        if (argument == u"--idle-seconds") {
            options.idleSeconds = std::max(1, value.toInt());
        } else if (argument == u"--pause-ms") {
            options.pauseMs = std::max(0, value.toInt());
        } else if (argument == u"--rounds") {
            options.rounds = std::max(1, value.toInt());
        } else if (argument == u"--size") {
            const QStringList parts = value.split(u'x');
            if (parts.size() != 2)
                return std::nullopt;
            options.size = QSize(parts[0].toInt(), parts[1].toInt());
            if (options.size.isEmpty())
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + double(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU time in ms of the process (CLOCK_PROCESS_CPUTIME_ID) or the calling thread
// (CLOCK_THREAD_CPUTIME_ID).
double cpuMs(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

// VmRSS of this process in MB (10^6 bytes).
double residentMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024 / 1e6;
    }
    return -1;
}

// Bytes the C heap has handed out and holds, in MB.
QString heapFigures() {
    const struct mallinfo2 info = mallinfo2();
    return QStringLiteral("heap in use %1 MB, heap held %2 MB (of which mapped %3 MB)")
        .arg(double(info.uordblks + info.hblkhd) / 1e6, 0, 'f', 1)
        .arg(double(info.arena + info.hblkhd) / 1e6, 0, 'f', 1)
        .arg(double(info.hblkhd) / 1e6, 0, 'f', 1);
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine()).trimmed();
}

void runEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& done, int limitMs) {
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > limitMs)
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Where the worst value came, and the worst and 99th percentile of the rest: a single slow frame
// may be the machine's, or the first frame's one-time warming (glyphs, pieces of tiles).
struct Spread {
    size_t worstAt = 0;
    double secondWorst = 0;
    double p99 = 0;
};

Spread spread(std::vector<double> values) {
    Spread result;
    if (values.size() < 2)
        return result;
    result.worstAt = size_t(std::max_element(values.begin(), values.end()) - values.begin());
    std::sort(values.begin(), values.end());
    result.secondWorst = values[values.size() - 2];
    result.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    return result;
}

// What the benchmark is doing, on standard error: the results go to standard output.
void progress(const char* step) {
    std::fprintf(stderr, "home_bench: %s\n", step);
    std::fflush(stderr);
}

const char* verdict(bool ok) {
    return ok ? "ok" : "OVER";
}

struct BenchFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const char* what) {
    throw BenchFailure(what);
}

// Counts the paints of one widget. Armed, it has its next paint handled at once, from inside the
// filter, and notes when that paint began and ended, so the time taken is the paint's own end,
// not the end of whatever the event loop takes up after it. The paint is sent again rather than
// handed to the widget: a scroll area paints its viewport from a filter of its own, which has to
// see it.
class PaintWatch : public QObject {
public:
    int paints = 0;

    void arm() {
        armed_ = true;
        paintStart_ = 0;
        paintEnd_ = 0;
    }
    // Nanoseconds (steady clock) at which the armed paint began and ended; 0 while it has not
    // come.
    qint64 paintStart() const { return paintStart_; }
    qint64 paintEnd() const { return paintEnd_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        if (resending_)
            return false;
        ++paints;
        if (!armed_)
            return false;
        armed_ = false;
        resending_ = true;
        paintStart_ = nowNs();
        QCoreApplication::sendEvent(watched, event);
        paintEnd_ = nowNs();
        resending_ = false;
        return true;
    }

private:
    bool armed_ = false;
    bool resending_ = false;
    qint64 paintStart_ = 0;
    qint64 paintEnd_ = 0;
};

// Paints of any widget of the window, by name.
class WindowPaints : public QObject {
public:
    explicit WindowPaints(QWidget* window) : window_(window) {}
    QStringList painted;
    // A widget whose paints are counted elsewhere.
    QWidget* ignored = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && watched != ignored &&
            static_cast<QWidget*>(watched)->window() == window_) {
            painted << (watched->objectName().isEmpty()
                            ? QString::fromLatin1(watched->metaObject()->className())
                            : watched->objectName());
        }
        return false;
    }

private:
    QWidget* window_;
};

// The paints of one widget and the area they cover (the sum of their regions' rectangles).
class RegionWatch : public QObject {
public:
    int paints = 0;
    qint64 area = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        ++paints;
        for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
            area += qint64(rect.width()) * rect.height();
        return false;
    }
};

QString keyOf(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

// The rows whose tiles the grid's viewport shows now.
QList<int> visibleRows(GameList* grid) {
    QList<int> rows;
    const QRect area = grid->viewport()->rect();
    const QModelIndex first = grid->indexAt(QPoint(1, 1));
    const int count = grid->model()->rowCount();
    for (int row = std::max(0, first.isValid() ? first.row() - 8 : 0); row < count; ++row) {
        const QRect rect = grid->visualRect(grid->model()->index(row, 0));
        if (rect.top() > area.bottom())
            break;
        if (rect.intersects(area))
            rows << row;
    }
    return rows;
}

// The icon URLs of the visible tiles, and how many of them have been settled by the image cache.
struct IconCount {
    int wanted = 0;
    int settled = 0;
};

IconCount visibleIcons(GameList* grid, const QSet<QString>& settled) {
    IconCount count;
    for (const int row : visibleRows(grid)) {
        const std::optional<GameListModel::Tile> tile =
            GameListModel::tileAt(grid->model()->index(row, 0));
        if (!tile || !tile->game.iconUrl || tile->game.iconUrl->isEmpty())
            continue;
        ++count.wanted;
        if (settled.contains(keyOf(QUrl(*tile->game.iconUrl))))
            ++count.settled;
    }
    return count;
}

struct ScrollRun {
    std::vector<double> framesMs;
    // CPU time of the window's thread per frame: on a busy machine the wall times scatter, these
    // much less. (Large fills of the raster engine run on a pool of its own, not counted here.)
    std::vector<double> cpuMs;
    // CPU time of the whole process over the scroll (image loading included), and its length.
    double processCpuMs = 0;
    double wallMs = 0;
    // Share of the visible icons already settled when each frame was painted.
    double iconShare = 0;
};

// Scrolls `view` from its top to its end, a third of its height a step, timing the synchronous
// repaint after each step.
ScrollRun scrollThrough(QAbstractItemView* view, int pauseMs,
                        const std::function<std::optional<double>()>& iconShareNow) {
    ScrollRun run;
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    runEvents(200);
    const int step = std::max(1, view->viewport()->height() / 3);
    const double processBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer whole;
    whole.start();
    double shares = 0;
    int counted = 0;
    for (int value = 0;; value += step) {
        bar->setValue(std::min(value, bar->maximum()));
        if (iconShareNow) {
            if (const auto share = iconShareNow()) {
                shares += *share;
                ++counted;
            }
        }
        const double cpuBefore = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        QElapsedTimer frame;
        frame.start();
        view->viewport()->repaint();
        run.framesMs.push_back(double(frame.nsecsElapsed()) / 1e6);
        run.cpuMs.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuBefore);
        runEvents(pauseMs);
        if (bar->value() >= bar->maximum())
            break;
    }
    run.processCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
    run.wallMs = double(whole.nsecsElapsed()) / 1e6;
    run.iconShare = counted ? shares / counted : 0;
    return run;
}

bool postScenario(const QString& baseUrl, const QByteArray& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseUrl + u"/__admin/scenario"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    waitUntil([&] { return reply->isFinished(); }, 10000);
    return reply->isFinished() && reply->error() == QNetworkReply::NoError;
}

// Runs the four measurements against the service at `baseUrl`, with a login stored and the
// program's assets in `assets`.
void measure(QApplication& app, const Options& options, const QString& baseUrl,
             const QString& assets) {
    // Every icon the image cache settles, from the start on.
    QSet<QString> settledIcons;
    QObject::connect(&JsonCacheManager::instance(), &JsonCacheManager::imageReady,
                     [&settledIcons](const QUrl& url) { settledIcons.insert(keyOf(url)); });

    // The program's start, as the host makes it; the window appears with its first frame.
    QElapsedTimer sinceStart;
    sinceStart.start();
    StartOptions start;
    start.assetsDir = assets;
    RootView* window = appMain(std::move(start));
    QStringList failures;
    Async::setFailureHandler([&failures](std::exception_ptr error) {
        failures << Async::describe(error);
        ExceptionHandler::handleException(error);
    });
    window->setWindowTitle(QStringLiteral("Tovalin BASE"));
    window->setGeometry(QRect(QPoint(10, 10), options.size));
    window->show();

    GameList* grid = nullptr;
    const bool shown = waitUntil(
        [&] {
            if (!grid)
                grid = window->findChild<GameList*>(QStringLiteral("gameList"));
            return grid && grid->isVisible() && grid->model()->rowCount() > 0 &&
                   Providers::instance().gameListNotifier().state().games.size() == kSmallCatalogue;
        },
        60000);
    if (!shown)
        fail("the home screen did not show the catalogue of 1,000 games");
    GameListNotifier& games = Providers::instance().gameListNotifier();
    const double catalogueMs = double(sinceStart.elapsed());
    const bool iconsIn = waitUntil(
        [&] {
            const IconCount icons = visibleIcons(grid, settledIcons);
            return icons.wanted > 0 && icons.settled == icons.wanted;
        },
        30000);
    const IconCount firstIcons = visibleIcons(grid, settledIcons);
    const double iconsMs = double(sinceStart.elapsed());
    // The demo's important notice opens by itself over the home screen; put it away as staff
    // would, so the measurements see the home screen itself.
    waitUntil(
        [&] {
            const auto* ok =
                window->findChild<QAbstractButton*>(QStringLiteral("informationOkButton"));
            return ok && ok->isVisible();
        },
        5000);
    if (auto* ok = window->findChild<QAbstractButton*>(QStringLiteral("informationOkButton"));
        ok && ok->isVisible())
        ok->click();
    runEvents(2000);
    std::printf("\n1,000 games shown after %.0f ms; visible icons settled: %d of %d%s after "
                "%.0f ms (%zu icons settled in all)\n",
                catalogueMs, firstIcons.settled, firstIcons.wanted,
                iconsIn ? "" : " (gave up waiting)", iconsMs, size_t(settledIcons.size()));
    std::fflush(stdout);

    // 1. The idle minute, with the yardstick idling beside it in its own process.
    QProcess yardstick;
    yardstick.setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList yardstickArguments = {
        QStringLiteral("--idle"), QString::number(options.idleSeconds), QStringLiteral("--size"),
        QStringLiteral("%1x%2").arg(options.size.width()).arg(options.size.height())};
    yardstick.start(QStringLiteral(TOVALIN_BENCH_MINIMAL_WINDOW), yardstickArguments);
    progress("idling");
    PaintWatch idleWatch;
    grid->viewport()->installEventFilter(&idleWatch);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer idleClock;
    idleClock.start();
    runEvents(options.idleSeconds * 1000);
    const double idleCpu = cpuSeconds() - cpuBefore;
    const double idleWall = double(idleClock.nsecsElapsed()) / 1e9;
    const double idleRss = residentMB();
    grid->viewport()->removeEventFilter(&idleWatch);
    if (!yardstick.waitForFinished((options.idleSeconds + 60) * 1000))
        fail("the minimal window did not report its idle time");
    const QList<QByteArray> theirs = yardstick.readAllStandardOutput().trimmed().split(' ');
    if (theirs.size() != 4 || theirs[0] != "tovalin-idle")
        fail("the minimal window's report is unreadable");
    const double minimalCpu = theirs[1].toDouble();
    const double minimalWall = theirs[2].toDouble();
    const double minimalRss = theirs[3].toDouble() * 1024 / 1e6;
    const double idlePercent = 100 * idleCpu / idleWall;
    const double minimalPercent = 100 * minimalCpu / minimalWall;
    std::printf("\n1. idle, 1,000 games, visible icons in (%.0f s):\n", idleWall);
    std::printf("   home screen:    CPU %.1f ms = %.4f %% of a core (target < 0.5 %%) %s; "
                "VmRSS %.1f MB (target <= 120 MB) %s; grid paints %d\n",
                idleCpu * 1e3, idlePercent, verdict(idlePercent < 0.5), idleRss,
                verdict(idleRss <= 120), idleWatch.paints);
    std::printf("   minimal window: CPU %.1f ms = %.4f %% of a core; VmRSS %.1f MB\n",
                minimalCpu * 1e3, minimalPercent, minimalRss);
    std::printf("   ratios: CPU %.1fx, VmRSS %.2fx the minimal window\n",
                minimalCpu > 0 ? idleCpu / minimalCpu : 0.0, idleRss / minimalRss);
    std::fflush(stdout);

    // 2. 10,000 games, scrolled through.
    progress("loading 10,000 games");
    if (!postScenario(baseUrl, QByteArrayLiteral("{\"generated_games\": 10000}")))
        fail("the demo service refused the catalogue of 10,000 games");
    games.startOwned(games.init());
    if (!waitUntil(
            [&] {
                return games.state().games.size() == kLargeCatalogue &&
                       grid->model()->rowCount() > kSmallCatalogue;
            },
            120000))
        fail("the catalogue of 10,000 games did not arrive");
    grid->verticalScrollBar()->setValue(0);
    waitUntil(
        [&] {
            const IconCount icons = visibleIcons(grid, settledIcons);
            return icons.wanted > 0 && icons.settled == icons.wanted;
        },
        30000);
    runEvents(2000);
    const int shownRows = grid->model()->rowCount();
    const double topRss = residentMB();
    const QString topHeap = heapFigures();
    const qsizetype topCache = JsonCacheManager::instance().memoryCost();
    const qsizetype settledBefore = settledIcons.size();

    progress("scrolling the home grid");
    const ScrollRun ours = scrollThrough(grid, options.pauseMs, [&]() -> std::optional<double> {
        const IconCount icons = visibleIcons(grid, settledIcons);
        if (icons.wanted == 0)
            return std::nullopt;
        return double(icons.settled) / icons.wanted;
    });
    const double endRss = residentMB();
    runEvents(3000);
    const double settledRss = residentMB();
    const QString settledHeap = heapFigures();
    const qsizetype endCache = JsonCacheManager::instance().memoryCost();
    const qsizetype settledDuring = settledIcons.size() - settledBefore;

    // The yardstick: a plain list of as many text items on the same grid, over the game grid.
    QStringList names;
    names.reserve(shownRows);
    for (int i = 0; i < shownRows; ++i)
        names << QStringLiteral("Game %1").arg(1000 + i);
    auto* plain = new QListView(window);
    plain->setObjectName(QStringLiteral("benchPlainList"));
    plain->setViewMode(QListView::IconMode);
    plain->setMovement(QListView::Static);
    plain->setResizeMode(QListView::Adjust);
    plain->setWrapping(true);
    plain->setUniformItemSizes(true);
    plain->setGridSize(grid->gridSize());
    plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain->setFrameShape(QFrame::NoFrame);
    plain->setModel(new QStringListModel(names, plain));
    plain->setGeometry(QRect(grid->mapTo(window, QPoint(0, 0)), grid->size()));
    plain->show();
    plain->raise();
    runEvents(500);
    progress("scrolling the plain list");
    const ScrollRun yard = scrollThrough(plain, options.pauseMs, {});
    delete plain;
    runEvents(500);

    std::printf("\n2. scroll through %d games (%zu steps of a third of the grid, %d ms of events "
                "between steps):\n",
                shownRows, ours.framesMs.size(), options.pauseMs);
    std::printf("   home grid:  median %.2f ms, worst %.2f ms (target <= 16 ms) %s; window thread "
                "CPU median %.2f ms, worst %.2f ms; visible icons already settled when painted: "
                "%.0f %%; process CPU %.1f s in %.1f s\n",
                median(ours.framesMs), worst(ours.framesMs), verdict(worst(ours.framesMs) <= 16),
                median(ours.cpuMs), worst(ours.cpuMs), 100 * ours.iconShare,
                ours.processCpuMs / 1e3, ours.wallMs / 1e3);
    std::printf("   plain list: median %.2f ms, worst %.2f ms; window thread CPU median %.2f ms, "
                "worst %.2f ms (%zu steps); process CPU %.1f s in %.1f s\n",
                median(yard.framesMs), worst(yard.framesMs), median(yard.cpuMs), worst(yard.cpuMs),
                yard.framesMs.size(), yard.processCpuMs / 1e3, yard.wallMs / 1e3);
    const Spread ourSpread = spread(ours.framesMs);
    const Spread yardSpread = spread(yard.framesMs);
    std::printf("   worst frame at step %zu of the grid, %zu of the plain list; next worst %.2f / "
                "%.2f ms; 99th percentile %.2f / %.2f ms\n",
                ourSpread.worstAt + 1, yardSpread.worstAt + 1, ourSpread.secondWorst,
                yardSpread.secondWorst, ourSpread.p99, yardSpread.p99);
    std::printf("   ratios: median %.2fx, worst %.2fx the plain list; CPU median %.2fx\n",
                median(ours.framesMs) / median(yard.framesMs),
                worst(ours.framesMs) / worst(yard.framesMs),
                median(ours.cpuMs) / median(yard.cpuMs));
    std::printf("   VmRSS at the top %.1f MB, after the scroll %.1f MB, 3 s later %.1f MB: "
                "growth %.1f MB (target <= 20 MB) %s\n",
                topRss, endRss, settledRss, settledRss - topRss,
                verdict(settledRss - topRss <= 20));
    std::printf("   image cache in memory: %.1f MB at the top, %.1f MB after (limit %.0f MB); "
                "%lld icons settled during the scroll\n",
                double(topCache) / 1e6, double(endCache) / 1e6,
                double(JsonCacheManager::instance().memoryLimit()) / 1e6,
                static_cast<long long>(settledDuring));
    std::printf("   at the top: %s\n   after:      %s\n", qPrintable(topHeap),
                qPrintable(settledHeap));
    std::fflush(stdout);

    // 3. Filter changes, from the call to the end of the grid's next paint.
    grid->verticalScrollBar()->setValue(0);
    runEvents(1000);
    const qint64 sensorId = games.state().sensors.isEmpty() ? 0 : games.state().sensors[0].id();
    struct Change {
        const char* name;
        std::function<QCoro::Task<void>()> call;
        std::vector<double> ms;
        // Parts of it: the call's own work (the publication and everything that follows it at
        // once), and the paint.
        std::vector<double> callMs;
        std::vector<double> paintMs;
        int rows = 0;
    };
    std::vector<Change> changes = {
        {"favourites only on", [&] { return games.toggleOnlyFavorite(true); }, {}, {}, {}, 0},
        {"favourites only off", [&] { return games.toggleOnlyFavorite(false); }, {}, {}, {}, 0},
        {"one sensor chosen",
         [&] { return games.setSensorIds(QList<qint64>{sensorId}); },
         {},
         {},
         {},
         0},
        {"sensor cleared", [&] { return games.setSensorIds(QList<qint64>{}); }, {}, {}, {}, 0},
    };
    progress("changing filters");
    PaintWatch filterWatch;
    grid->viewport()->installEventFilter(&filterWatch);
    for (int round = 0; round < options.rounds; ++round) {
        for (Change& change : changes) {
            filterWatch.arm();
            const qint64 started = nowNs();
            games.startOwned(change.call());
            const qint64 returned = nowNs();
            if (!waitUntil([&] { return filterWatch.paintEnd() != 0; }, 5000))
                fail("a filter change was not followed by a paint of the grid");
            change.ms.push_back(double(filterWatch.paintEnd() - started) / 1e6);
            change.callMs.push_back(double(returned - started) / 1e6);
            change.paintMs.push_back(double(filterWatch.paintEnd() - filterWatch.paintStart()) /
                                     1e6);
            change.rows = grid->model()->rowCount();
            // Its reconciliation and the new tiles' icons settle before the next.
            runEvents(300);
        }
    }
    grid->viewport()->removeEventFilter(&filterWatch);
    std::printf("\n3. filter change to the repainted grid (%d of each, target <= 16 ms):\n",
                options.rounds);
    std::vector<double> allChanges;
    for (const Change& change : changes) {
        allChanges.insert(allChanges.end(), change.ms.begin(), change.ms.end());
        std::printf("   %-20s -> %5d shown: median %.2f ms, worst %.2f ms (medians: the call "
                    "%.2f ms, the paint %.2f ms)\n",
                    change.name, change.rows, median(change.ms), worst(change.ms),
                    median(change.callMs), median(change.paintMs));
    }
    std::printf("   all: median %.2f ms, worst %.2f ms %s\n", median(allChanges), worst(allChanges),
                verdict(worst(allChanges) <= 16));
    std::fflush(stdout);

    // 4. Clock ticks with nothing else happening.
    runEvents(2000);
    progress("counting paints per clock tick");
    int ticks = 0;
    const auto tickConnection = QObject::connect(&games, &GameListNotifier::fieldsChanged,
                                                 [&ticks](GameListState::Fields fields) {
                                                     if (fields & GameListState::DateTime)
                                                         ++ticks;
                                                 });
    if (!waitUntil([&] { return ticks > 0; }, 3000))
        fail("the catalogue's clock did not tick");
    ticks = 0;
    PaintWatch tickWatch;
    WindowPaints windowPaints(window);
    grid->viewport()->installEventFilter(&tickWatch);
    app.installEventFilter(&windowPaints);
    waitUntil([&] { return ticks >= 5; }, 10000);
    app.removeEventFilter(&windowPaints);
    grid->viewport()->removeEventFilter(&tickWatch);
    QObject::disconnect(tickConnection);
    windowPaints.painted.removeDuplicates();
    std::printf("\n4. %d clock ticks: %d paints of the grid (target 0) %s; widgets painted in the "
                "window: %s\n",
                ticks, tickWatch.paints, verdict(tickWatch.paints == 0),
                windowPaints.painted.isEmpty() ? "none"
                                               : qPrintable(windowPaints.painted.join(u", ")));

    // 5. The criteria dialog of 100 moves with two icons each, open over the screen.
    progress("loading 100 moves");
    if (!postScenario(baseUrl, QByteArrayLiteral("{\"generated_moves\": 100}")))
        fail("the demo service refused the list of 100 moves");
    games.startOwned(games.reset());
    games.startOwned(games.init());
    if (!waitUntil(
            [&] {
                return games.state().moves.size() == 100 &&
                       games.state().games.size() == kLargeCatalogue;
            },
            120000))
        fail("the 100 moves did not arrive");
    runEvents(1000);
    auto* moveButton = window->findChild<CriteriaButton*>(QStringLiteral("criteriaMoveButton"));
    if (!moveButton)
        fail("the criteria section has no movement button");
    moveButton->click();
    SelectGameCriteriaModal* dialog = window->findChild<SelectGameCriteriaModal*>();
    if (!dialog || !dialog->isVisible())
        fail("the movement button opened no dialog");
    GameCriteriaGrid* criteria = dialog->grid();
    // The visible tiles, their icon boxes and whether both icons of each are in memory.
    const auto visibleTiles = [criteria] {
        QList<int> rows;
        for (int row = 0; row < criteria->criteriaModel()->rowCount(); ++row) {
            if (criteria->tileRect(row).intersects(criteria->viewport()->rect()))
                rows << row;
        }
        return rows;
    };
    const auto dialogIconsIn = [&] {
        const QSize box = GameCriteriaGrid::layout(criteria->tileSize().width()).icon.size() *
                          criteria->devicePixelRatioF();
        for (const int row : visibleTiles()) {
            for (const QString& url : criteria->criteriaModel()->iconUrls(row)) {
                if (JsonCacheManager::instance().find(QUrl(url), box).status ==
                    JsonCacheManager::Lookup::Status::Loading)
                    return false;
            }
        }
        return true;
    };
    progress("waiting for the dialog's icons");
    const bool criteriaIconsIn = waitUntil(dialogIconsIn, 30000);
    runEvents(1500);
    const QList<int> tiles = visibleTiles();
    qint64 iconArea = 0;
    for (const int row : tiles) {
        const QRect box = criteria->iconRect(row).intersected(criteria->viewport()->rect());
        iconArea += qint64(box.width()) * box.height();
    }
    const qint64 viewportArea =
        qint64(criteria->viewport()->width()) * criteria->viewport()->height();

    progress("counting what each clock tick repaints in the criteria dialog");
    int dialogTicks = 0;
    const auto dialogTickConnection = QObject::connect(
        &games, &GameListNotifier::fieldsChanged, [&dialogTicks](GameListState::Fields fields) {
            if (fields & GameListState::DateTime)
                ++dialogTicks;
        });
    if (!waitUntil([&] { return dialogTicks > 0; }, 3000))
        fail("the catalogue's clock did not tick");
    dialogTicks = 0;
    RegionWatch dialogWatch;
    WindowPaints dialogWindowPaints(window);
    dialogWindowPaints.ignored = criteria->viewport();
    criteria->viewport()->installEventFilter(&dialogWatch);
    app.installEventFilter(&dialogWindowPaints);
    waitUntil([&] { return dialogTicks >= 5; }, 10000);
    runEvents(50);
    app.removeEventFilter(&dialogWindowPaints);
    criteria->viewport()->removeEventFilter(&dialogWatch);
    QObject::disconnect(dialogTickConnection);
    dialogWindowPaints.painted.removeDuplicates();
    const double perTickArea = dialogTicks ? double(dialogWatch.area) / dialogTicks : 0;
    const bool withinIcons = dialogTicks > 0 && dialogWatch.paints <= dialogTicks &&
                             perTickArea <= double(iconArea) &&
                             dialogWindowPaints.painted.isEmpty();
    std::printf("\n5. criteria dialog open, %lld moves of two icons each, %lld tiles visible "
                "(their icons in: %s); %d clock ticks:\n",
                static_cast<long long>(criteria->criteriaModel()->rowCount()),
                static_cast<long long>(tiles.size()), criteriaIconsIn ? "yes" : "gave up waiting",
                dialogTicks);
    std::printf("   grid paints %d (%.2f a tick), painted %.0f px a tick = %.1f %% of the "
                "visible icon boxes (%lld px), %.1f %% of the grid's viewport (%lld px) "
                "(target: at most the icon boxes once a tick, nothing else) %s\n",
                dialogWatch.paints, dialogTicks ? double(dialogWatch.paints) / dialogTicks : 0.0,
                perTickArea, iconArea ? 100 * perTickArea / double(iconArea) : 0.0,
                static_cast<long long>(iconArea), 100 * perTickArea / double(viewportArea),
                static_cast<long long>(viewportArea), verdict(withinIcons));
    std::printf("   other widgets painted in the window: %s\n",
                dialogWindowPaints.painted.isEmpty()
                    ? "none"
                    : qPrintable(dialogWindowPaints.painted.join(u", ")));
    dialog->close();
    runEvents(500);

    std::printf("\nfailures the program reported: %lld%s%s\n",
                static_cast<long long>(failures.size()), failures.isEmpty() ? "" : ": ",
                qPrintable(failures.join(u"; ")));
    std::printf("screen at the end: %s\nload average at the end: %s\n",
                qPrintable(Router::instance().location()), qPrintable(loadAverage()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<Options> parsed = parse(app.arguments());
    if (!parsed) {
        std::fprintf(stderr, "usage: home_bench [--idle-seconds N] [--pause-ms N] [--rounds N] "
                             "[--size WxH]\n");
        return 2;
    }
    const Options options = *parsed;
    std::printf("platform: %s, window %dx%d, load average at the start: %s\n",
                qPrintable(QGuiApplication::platformName()), options.size.width(),
                options.size.height(), qPrintable(loadAverage()));
    std::fflush(stdout);

    // Fresh per-user folders; the settings key in a key file there (no session bus), as on a
    // headless machine.
    QTemporaryDir home;
    const QByteArray root = QFile::encodeName(home.path());
    for (const char* sub : {"data", "cache", "config"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QDir::setCurrent(home.path());
    QCoreApplication::setOrganizationName(QStringLiteral("Tovalin"));
    QCoreApplication::setApplicationName(QStringLiteral("tovalin_base"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.02"));

    // The service, with a login of the facility account it accepts from its first request.
    const QString token = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0");
    const QString tokenFile = home.path() + u"/tokens";
    {
        QFile file(tokenFile);
        file.open(QIODevice::WriteOnly);
        file.write(token.toLatin1() + ' ' + QByteArray::number(kAccountId) + '\n');
    }
    QProcess service;
    service.setStandardErrorFile(QProcess::nullDevice());
    const QStringList serviceArguments = {
        QStringLiteral("--port"), QStringLiteral("0"),
        QStringLiteral("--generated-games=%1").arg(kSmallCatalogue), QStringLiteral("--token-file"),
        tokenFile};
    service.start(QStringLiteral(TOVALIN_BENCH_DEVSERVER), serviceArguments);
    if (!service.waitForReadyRead(60000) || !service.canReadLine()) {
        std::printf("FAILED: the demo service did not start (%s)\n", TOVALIN_BENCH_DEVSERVER);
        return 1;
    }
    const QString baseUrl = QString::fromUtf8(service.readLine().trimmed());

    // The delivered assets with a configuration pointing at the service.
    const QString assets = home.path() + u"/launcher/data/assets";
    TestSupport::copyDirectory(QStringLiteral(TOVALIN_BENCH_OUT_DIR) + u"/data/assets", assets);
    QString configuration;
    {
        QFile source(assets + u"/.env");
        source.open(QIODevice::ReadOnly);
        for (const QString& line : QString::fromUtf8(source.readAll()).split(u'\n')) {
            if (!line.isEmpty() && !line.startsWith(u"API_BASE_URL=") &&
                !line.startsWith(u"APP_ENVIRONMENT="))
                configuration += line + u'\n';
        }
    }
    configuration += u"API_BASE_URL=" + baseUrl + u"\nAPP_ENVIRONMENT=local\n";
    {
        QFile target(assets + u"/.env");
        target.open(QIODevice::WriteOnly | QIODevice::Truncate);
        target.write(configuration.toUtf8());
    }
    dotenv().loadFromString(configuration);
    TestSupport::runTask(AppStorage::write(QStringLiteral("key.language"), QStringLiteral("en")));
    TestSupport::runTask(AppContext::setAuth(std::make_shared<const Auth>(Auth{token})));
    dotenv().clear();

    int status = 0;
    try {
        measure(app, options, baseUrl, assets);
    } catch (const BenchFailure& failure) {
        std::printf("FAILED: %s\nload average: %s\n", failure.what(), qPrintable(loadAverage()));
        status = 1;
    }
    std::fflush(stdout);
    service.terminate();
    service.waitForFinished(10000);
    home.remove();
    // The measurement is over: the program is not taken down piece by piece.
    std::_Exit(status);
}
