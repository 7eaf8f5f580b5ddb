// Package download benchmark: FileDownload (the launcher's own download path, over
// BinaryDownloader) against `curl -s -o FILE URL` on one ~1 GB package of the demo service.
// The service runs as a separate process (tovalin_devserver), so its CPU time and memory count
// for neither side. Rounds interleave the two (alternating which goes first); every file is
// deleted after its run and dirty pages are written out (sync) before the next, so neither
// inherits the other's writeback.
//
// Ours runs in a child process (this program again, with --child): it first downloads a small
// package, so start-up, the network stack and the first connection are in place, then reads its
// peak resident size (VmHWM), downloads the large package and reads it again. The growth is what
// a download costs in memory (aim: at most 64 MB). Each side's time is its own measure of the
// transfer (curl's time_total, ours from open() to the renamed file), not the process start.
//
// Prints every run, the medians of both throughputs, the ratio ours/curl (aim: at least 0.9, by
// wall time; the CPU time ratio beside it), the largest memory growth and the load average: on a
// machine busy with other work the wall times scatter, the CPU times much less.
//
// curl is needed by this benchmark only: sudo apt-get install --no-install-recommends curl
//
//   download_bench [--rounds N] [--size BYTES] [--folder DIR]
// --size: the package's payload (default 1,000,000,000 bytes); --folder: where the files go
// (default: a temporary folder).

#include "data/api/api_client.h"
#include "data/binary_downloader.h"
#include "data/file_download.h"
#include "seed_data.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 30 * 60 * 1000;
// Small enough to be over at once, large enough to go through every step of a real download.
constexpr qint64 kWarmUpSize = 1'000'000;

struct Options {
    int rounds = 5;
    qint64 size = 1'000'000'000;
    QString folder;
};

std::optional<Options> parse(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == u"--rounds" && hasValue)
            options.rounds = std::max(1, arguments[++i].toInt());
        else if (argument == u"--size" && hasValue)
            options.size = std::max<qint64>(1, arguments[++i].toLongLong());
        else if (argument == u"--folder" && hasValue)
            options.folder = arguments[++i];
        else
            return std::nullopt;
    }
    return options;
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + double(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// "VmHWM" or "VmRSS" of this process, in MB (10^6 bytes).
double statusMB(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() * 1024 / 1e6;
    }
    return -1;
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine()).trimmed();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QCoro::Task<void> download(QString url, QString path) {
    FileDownload file(std::make_shared<BinaryDownloader>(ApiClient::network()), url, path);
    co_await file.open();
    co_await file.finish();
}

// The child: downloads `smallUrl`, then `url`, into `folder`; prints
// "<seconds> <cpu seconds> <bytes> <peak MB before> <peak MB after>".
int child(const QString& url, const QString& smallUrl, const QString& folder) {
    const QString path = folder + QStringLiteral("/ours.zip");
    try {
        TestSupport::runTask(download(smallUrl, path), kTimeoutMs);
        QFile::remove(path);
        const double peakBefore = statusMB("VmHWM");
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        TestSupport::runTask(download(url, path), kTimeoutMs);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        const double peakAfter = statusMB("VmHWM");
        const qint64 bytes = QFileInfo(path).size();
        QFile::remove(path);
        std::printf("%.6f %.6f %lld %.1f %.1f\n", seconds, cpu, static_cast<long long>(bytes),
                    peakBefore, peakAfter);
        return 0;
    } catch (const std::exception& e) {
        QFile::remove(path);
        std::fprintf(stderr, "our download failed: %s\n", e.what());
        return 1;
    }
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 bytes = 0;
    double peakGrowthMB = 0;
};

std::optional<Run> runCurl(const QString& curl, const QString& url, const QString& folder) {
    const QString path = folder + QStringLiteral("/curl.zip");
    ::sync();
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess process;
    const QStringList arguments = {QStringLiteral("-s"),
                                   QStringLiteral("-f"),
                                   QStringLiteral("-o"),
                                   path,
                                   QStringLiteral("-w"),
                                   QStringLiteral("%{time_total} %{size_download}"),
                                   url};
    process.start(curl, arguments);
    const bool finished = process.waitForFinished(kTimeoutMs);
    QFile::remove(path);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "curl failed (exit code %d)\n", process.exitCode());
        return std::nullopt;
    }
    const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        return std::nullopt;
    Run run;
    run.seconds = figures[0].toDouble();
    run.bytes = figures[1].toLongLong();
    run.cpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return run;
}

std::optional<Run> runOurs(const QString& program, const QString& url, const QString& smallUrl,
                           const QString& folder) {
    ::sync();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList arguments = {QStringLiteral("--child"), url, smallUrl, folder};
    process.start(program, arguments);
    if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 5)
        return std::nullopt;
    Run run;
    run.seconds = figures[0].toDouble();
    run.cpuSeconds = figures[1].toDouble();
    run.bytes = figures[2].toLongLong();
    run.peakGrowthMB = figures[4].toDouble() - figures[3].toDouble();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments[1] == u"--child")
        return child(arguments[2], arguments[3], arguments[4]);

    const std::optional<Options> options = parse(arguments);
    if (!options) {
        std::fprintf(stderr, "usage: download_bench [--rounds N] [--size BYTES] [--folder DIR]\n");
        return 2;
    }
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::fprintf(stderr, "curl not found: sudo apt-get install --no-install-recommends curl\n");
        return 2;
    }

    std::optional<QTemporaryDir> temporary;
    QString folder = options->folder;
    if (folder.isEmpty()) {
        temporary.emplace();
        folder = temporary->path();
    }
    QDir().mkpath(folder);

    // Its request log goes nowhere: writing it is work neither side should wait for.
    QProcess service;
    service.setStandardErrorFile(QProcess::nullDevice());
    const QStringList serviceArguments = {QStringLiteral("--port"), QStringLiteral("0")};
    service.start(QStringLiteral(TOVALIN_BENCH_DEVSERVER), serviceArguments);
    if (!service.waitForReadyRead(60000) || !service.canReadLine()) {
        std::fprintf(stderr, "the demo service did not start (%s)\n", TOVALIN_BENCH_DEVSERVER);
        return 1;
    }
    const QString baseUrl = QString::fromUtf8(service.readLine().trimmed());
    const SeedData seed = SeedData::builtIn();
    const SeedData::Game& game = seed.games.first();
    const QString packageUrl =
        QStringLiteral("%1/packages/%2/%3.zip?size=").arg(baseUrl).arg(game.id).arg(game.version);
    const QString url = packageUrl + QString::number(options->size);
    const QString smallUrl = packageUrl + QString::number(kWarmUpSize);
    std::printf("package: %s\nload average at the start: %s\n", qPrintable(url),
                qPrintable(loadAverage()));

    std::vector<double> curlRates;
    std::vector<double> curlCpu;
    std::vector<double> ourRates;
    std::vector<double> ourCpu;
    double largestGrowth = 0;
    qint64 bytes = 0;
    int status = 0;
    std::printf("%-6s %10s %10s %10s %10s %10s %10s %14s\n", "round", "curl s", "cpu s", "MB/s",
                "ours s", "cpu s", "MB/s", "peak growth MB");
    for (int round = 0; round < options->rounds; ++round) {
        std::optional<Run> theirs;
        std::optional<Run> ours;
        // Alternate the order so neither always runs on a quieter disk.
        if (round % 2 == 0) {
            theirs = runCurl(curl, url, folder);
            ours = runOurs(app.applicationFilePath(), url, smallUrl, folder);
        } else {
            ours = runOurs(app.applicationFilePath(), url, smallUrl, folder);
            theirs = runCurl(curl, url, folder);
        }
        if (!theirs || !ours) {
            status = 1;
            break;
        }
        if (theirs->bytes != ours->bytes) {
            std::fprintf(stderr, "sizes differ: curl %lld bytes, ours %lld bytes\n",
                         static_cast<long long>(theirs->bytes),
                         static_cast<long long>(ours->bytes));
            status = 1;
            break;
        }
        bytes = ours->bytes;
        const double curlRate = double(bytes) / 1e6 / theirs->seconds;
        const double ourRate = double(bytes) / 1e6 / ours->seconds;
        curlRates.push_back(curlRate);
        curlCpu.push_back(theirs->cpuSeconds);
        ourRates.push_back(ourRate);
        ourCpu.push_back(ours->cpuSeconds);
        largestGrowth = std::max(largestGrowth, ours->peakGrowthMB);
        std::printf("%-6d %10.3f %10.3f %10.0f %10.3f %10.3f %10.0f %14.1f\n", round + 1,
                    theirs->seconds, theirs->cpuSeconds, curlRate, ours->seconds, ours->cpuSeconds,
                    ourRate, ours->peakGrowthMB);
        std::fflush(stdout);
    }
    service.terminate();
    service.waitForFinished(10000);
    if (status != 0)
        return status;

    const double curlMedian = median(curlRates);
    const double ourMedian = median(ourRates);
    std::printf("\npackage: %lld bytes, %d rounds\n", static_cast<long long>(bytes),
                options->rounds);
    std::printf("median curl: %.0f MB/s, cpu %.3f s\n", curlMedian, median(curlCpu));
    std::printf("median ours: %.0f MB/s, cpu %.3f s\n", ourMedian, median(ourCpu));
    std::printf("throughput ratio ours/curl: %.2f (aim >= 0.9); by cpu time: %.2f\n",
                ourMedian / curlMedian, median(curlCpu) / median(ourCpu));
    std::printf("largest peak memory growth of ours: %.1f MB (aim <= 64 MB)\n", largestGrowth);
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    return 0;
}
