// Unpacking benchmark: PackageUnpacker::unpack against `bsdtar -xf` on one ~1 GB ZIP of about
// 2,000 files (many small, some large; text that deflates and noise that is stored, as ZIP tools
// store what does not shrink). Rounds interleave the two (alternating which goes first), each
// into a fresh folder after a sync, so neither inherits the other's dirty pages. Ours is awaited
// in an event loop beside a 10 ms timer whose worst lateness is measured. Prints every run, the
// medians, the throughput ratio (ours / bsdtar; aim: at least 0.9) and the worst lateness (aim:
// under 50 ms). CPU time (user + system) is printed beside the wall time: on a machine busy with
// other work the wall times scatter, the CPU times much less.
//
// bsdtar comes from Debian's libarchive-tools, needed by this benchmark only:
//   sudo apt-get install --no-install-recommends libarchive-tools
//
//   unpack_bench [--rounds N] [--folder DIR] [--archive FILE]
// --folder: where the archive and the unpacked copies go (default: a temporary folder);
// --archive: an existing archive to unpack instead of a generated one.

#include "data/package_unpacker.h"
#include "support/task_runner.h"
#include "support/zip_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int fileCount = 2000;

struct Options {
    int rounds = 5;
    QString folder;
    QString archive;
};

std::optional<Options> parse(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == u"--rounds" && hasValue)
            options.rounds = std::max(1, arguments[++i].toInt());
        else if (argument == u"--folder" && hasValue)
            options.folder = arguments[++i];
        else if (argument == u"--archive" && hasValue)
            options.archive = arguments[++i];
        else
            return std::nullopt;
    }
    return options;
}

// Words in random order: deflates to about a third, like text, scripts and meshes.
QByteArray textPool() {
    static const char* const words[] = {"player",   "level",   "score",  "vertex", "texture",
                                        "shader",   "sound",   "motion", "repeat", "arm",
                                        "shoulder", "stretch", "rest",   "timer",  "{",
                                        "}",        "0.25",    "1024",   "\n",     "true"};
    QRandomGenerator random(7);
    QByteArray pool;
    pool.reserve(4 << 20);
    while (pool.size() < (4 << 20)) {
        pool += words[random.bounded(int(std::size(words)))];
        pool += ' ';
    }
    return pool;
}

qint64 sizeOf(int index, QRandomGenerator& random) {
    if (index % 60 == 0)
        return random.bounded(8 << 20, 18 << 20); // 34 large assets
    if (index % 5 == 0)
        return random.bounded(256 << 10, 2900 << 10); // ~360 medium
    return random.bounded(1 << 10, 64 << 10);         // ~1,600 small
}

void writeArchive(const QString& path) {
    const QByteArray pool = textPool();
    QRandomGenerator random(42);
    QByteArray noise(1 << 20, Qt::Uninitialized);
    // Level 6: what ZIP tools use unless told otherwise.
    ZipWriter writer(path, 6);
    qint64 total = 0;
    for (int i = 0; i < fileCount; ++i) {
        const qint64 size = sizeOf(i, random);
        const bool text = i % 2 == 0;
        const QString name = QStringLiteral("Game_Data/%1/asset%2.%3")
                                 .arg(i % 40)
                                 .arg(i)
                                 .arg(text ? QStringLiteral("txt") : QStringLiteral("bin"));
        writer.beginFile(name, size, i % 97 == 0 ? 0755 : 0644, !text);
        for (qint64 written = 0; written < size;) {
            const qint64 chunk = std::min<qint64>(size - written, noise.size());
            if (text) {
                const qint64 from = random.bounded(qint64(pool.size()) - chunk + 1);
                writer.append(pool.constData() + from, chunk);
            } else {
                random.fillRange(reinterpret_cast<quint32*>(noise.data()), (chunk + 3) / 4);
                writer.append(noise.constData(), chunk);
            }
            written += chunk;
        }
        total += size;
    }
    writer.close();
    std::printf("archive: %s, %d files, %.1f MiB unpacked, %.1f MiB packed\n", qPrintable(path),
                fileCount, double(total) / (1 << 20), double(QFileInfo(path).size()) / (1 << 20));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void settle() {
    ::sync();
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + double(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    double worstLatenessMs = 0;
};

std::optional<Run> runBsdtar(const QString& bsdtar, const QString& archive, const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    settle();
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    const QStringList arguments = {QStringLiteral("-xf"), archive, QStringLiteral("-C"), folder};
    process.start(bsdtar, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "bsdtar failed: %s\n", process.readAllStandardError().constData());
        return std::nullopt;
    }
    Run run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.cpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    QDir(folder).removeRecursively();
    return run;
}

std::optional<Run> runOurs(const QString& archive, const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    settle();
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    double worst = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        worst = std::max(worst, double(sinceTick.nsecsElapsed()) / 1e6 - 10.0);
        sinceTick.restart();
    });
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    clock.start();
    sinceTick.start();
    timer.start();
    Run run;
    try {
        TestSupport::runTask(PackageUnpacker::unpack(archive, folder), 30 * 60 * 1000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unpack failed: %s\n", e.what());
        return std::nullopt;
    }
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.cpuSeconds = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    timer.stop();
    run.worstLatenessMs = std::max(0.0, worst);
    QDir(folder).removeRecursively();
    return run;
}

// Other work on the machine scatters the wall times: printed for the reader to judge.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine()).trimmed();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parse(app.arguments());
    if (!options) {
        std::fprintf(stderr, "usage: unpack_bench [--rounds N] [--folder DIR] [--archive FILE]\n");
        return 2;
    }
    const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
    if (bsdtar.isEmpty()) {
        std::fprintf(stderr, "bsdtar not found: apt-get install libarchive-tools\n");
        return 2;
    }

    std::optional<QTemporaryDir> temporary;
    QString folder = options->folder;
    if (folder.isEmpty()) {
        temporary.emplace();
        folder = temporary->path();
    }
    QDir().mkpath(folder);
    QString archive = options->archive;
    if (archive.isEmpty()) {
        archive = folder + QStringLiteral("/bench-game.zip");
        writeArchive(archive);
    }
    const qint64 bytes = PackageUnpacker::uncompressedSize(archive);

    std::vector<double> theirWall;
    std::vector<double> theirCpu;
    std::vector<double> ourWall;
    std::vector<double> ourCpu;
    double worstLateness = 0;
    std::printf("%-6s %10s %10s %10s %10s %14s\n", "round", "bsdtar s", "cpu s", "ours s", "cpu s",
                "timer late ms");
    for (int round = 0; round < options->rounds; ++round) {
        std::optional<Run> theirs;
        std::optional<Run> ours;
        // Alternate the order so neither always runs on a cooler cache.
        if (round % 2 == 0) {
            theirs = runBsdtar(bsdtar, archive, folder + u"/bsdtar-out");
            ours = runOurs(archive, folder + u"/ours-out/game");
        } else {
            ours = runOurs(archive, folder + u"/ours-out/game");
            theirs = runBsdtar(bsdtar, archive, folder + u"/bsdtar-out");
        }
        if (!theirs || !ours)
            return 1;
        theirWall.push_back(theirs->seconds);
        theirCpu.push_back(theirs->cpuSeconds);
        ourWall.push_back(ours->seconds);
        ourCpu.push_back(ours->cpuSeconds);
        worstLateness = std::max(worstLateness, ours->worstLatenessMs);
        std::printf("%-6d %10.3f %10.3f %10.3f %10.3f %14.1f\n", round + 1, theirs->seconds,
                    theirs->cpuSeconds, ours->seconds, ours->cpuSeconds, ours->worstLatenessMs);
    }
    const double mib = double(bytes) / (1 << 20);
    const double theirMedian = median(theirWall);
    const double ourMedian = median(ourWall);
    std::printf("\nmedian bsdtar: %.3f s (%.0f MiB/s), cpu %.3f s\n", theirMedian,
                mib / theirMedian, median(theirCpu));
    std::printf("median ours:   %.3f s (%.0f MiB/s), cpu %.3f s\n", ourMedian, mib / ourMedian,
                median(ourCpu));
    std::printf("throughput ratio ours/bsdtar: %.2f (aim >= 0.9); by cpu time: %.2f\n",
                theirMedian / ourMedian, median(theirCpu) / median(ourCpu));
    std::printf("worst timer lateness: %.1f ms (aim < 50 ms)\n", worstLateness);
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    return 0;
}
