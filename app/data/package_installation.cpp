/*
 * Runs one installation in a fixed order: lock, open, receive, then unpack. receive dereferences
 * download_, which only open sets. The constructor binds the lock file, and the destructor drops
 * the download before it lets the lock go. One shared atomic flag carries cancellation both to the
 * download and to the unpacker's worker thread. sampleProgress keeps a rolling window of (time,
 * bytes) samples, from which it derives the rate and the time left.
 */
#include "data/package_installation.h"

#include "data/logger/logger.h"
#include "domain/exception/file_system_exception.h"
#include "support/app_paths.h"

#include <QFileInfo>

namespace {
// The rate is measured over this much of the recent past.
constexpr qint64 kRateWindowMs = 5000;
} // namespace

// Example: folder "/c" and stem "g" give "/c/g.lock", "/c/g.zip", "/c/g.zip.part" and "/c/g". The
// ".partial" and ".old" folders are derived by PackageUnpacker instead.
PackageInstallation::Files PackageInstallation::filesOf(const QString& folder,
                                                        const QString& stem) {
    const QString base = folder + u'/' + stem;
    return Files{base + u".lock", base + u".zip", base + u".zip.part", base};
}

QCoro::Task<QString> PackageInstallation::dataFolder() {
    const QString folder = AppPaths::cacheDir();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw FileSystemException(FileSystemException::Kind::General,
                                  QStringLiteral("Unable to get application cache directory"),
                                  folder, {});
    co_return folder;
}

const QRegularExpression& PackageInstallation::fileName() {
    // The lazy stem takes the shortest match that still reaches the end: "g.zip.part" gives stem
    // "g" and suffix "zip.part", and "a.b.zip" gives stem "a.b".
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(.+?)\.(zip|zip\.part|partial|old)$)"));
    return pattern;
}

PackageInstallation::PackageInstallation(std::shared_ptr<BinaryDownloader> downloader, QString url,
                                         Files files, qint64 unknownLengthCeiling)
    : downloader_(std::move(downloader)), url_(std::move(url)), files_(std::move(files)),
      unknownLengthCeiling_(unknownLengthCeiling), lock_(files_.lock) {}

PackageInstallation::~PackageInstallation() {
    // The download is dropped while the lock is still held, so none of it is alive once another
    // launcher can take the lock.
    download_.reset();
    lock_.unlock();
}

bool PackageInstallation::lock() {
    // A zero timeout returns at once instead of waiting for the other holder.
    return lock_.tryLock(0);
}

QCoro::Task<void> PackageInstallation::open() {
    // A cancel that arrives before open sends no request at all.
    if (isCancelled())
        throw DownloadCancelledException();
    download_ =
        std::make_shared<FileDownload>(downloader_, url_, files_.archive, unknownLengthCeiling_);
    co_await download_->open();
}

QCoro::Task<void> PackageInstallation::receive() {
    // The download stays alive while this waits, whatever happens to the member.
    const std::shared_ptr<FileDownload> download = download_;
    co_await download->finish();
    // This is set before the cancel check, so hasArchive is true even when the cancel arrives
    // after the body was complete.
    archived_ = true;
    if (isCancelled())
        throw DownloadCancelledException();
}

QCoro::Task<UnpackResult> PackageInstallation::unpack(PackageUnpacker::Swap swap) {
    const QString archive = files_.archive;
    // cancelled_ and unpacking_ are shared pointers, so cancel() and unpacked() reach the
    // unpacking while it runs on another thread.
    const UnpackResult result = co_await PackageUnpacker::unpack(archive, files_.target, cancelled_,
                                                                 unpacking_, std::move(swap));
    if (result.skipped > 0)
        log().info(QStringLiteral("Unpacking %1 skipped %2 entries the safety rules refuse: %3")
                       .arg(archive)
                       .arg(result.skipped)
                       .arg(result.skippedEntries.join(QStringLiteral(", "))));
    co_return result;
}

std::pair<qint64, qint64> PackageInstallation::unpacked() const {
    // The two values are loaded separately, so they may come from different moments. Both stay 0
    // until the unpacker stores the total.
    return {unpacking_->written.load(std::memory_order_relaxed),
            unpacking_->total.load(std::memory_order_relaxed)};
}

void PackageInstallation::cancel() {
    // exchange turns a repeated cancel into a no-op. Before open there is no download to stop, and
    // the unpacker reads the flag itself.
    if (cancelled_->exchange(true))
        return;
    if (download_)
        download_->cancel();
}

std::optional<qint64> PackageInstallation::total() const {
    return download_ ? download_->total() : std::nullopt;
}

PackageInstallation::Progress PackageInstallation::sampleProgress() {
    Progress progress;
    if (!download_)
        return progress;
    progress.total = download_->total();
    progress.received = download_->received();
    // Sample times are counted from the first call.
    if (!clock_.isValid())
        clock_.start();
    const qint64 now = clock_.elapsed();
    // A download that started over has nothing in common with the earlier measures.
    if (!samples_.empty() && samples_.back().second > progress.received)
        samples_.clear();
    samples_.emplace_back(now, progress.received);
    // At least two samples are always kept. Example: with samples at 0, 2000 and 6000 and now at
    // 7000, the sample at 0 is 7000 ms old and dropped, and the one at 2000 is exactly 5000 ms old
    // and stays.
    while (samples_.size() > 2 && now - samples_.front().first > kRateWindowMs)
        samples_.pop_front();
    const qint64 spanMs = samples_.back().first - samples_.front().first;
    if (spanMs > 0) {
        const qint64 bytes = samples_.back().second - samples_.front().second;
        // Example: 1,000,000 bytes over 2000 ms gives 500,000 bytes per second.
        progress.bytesPerSecond = bytes * 1000 / spanMs;
    }
    if (progress.total && progress.bytesPerSecond > 0) {
        const qint64 left = std::max<qint64>(0, *progress.total - progress.received);
        // Rounds up: 1,200,000 bytes left at 500,000 per second gives 3 seconds, not 2. The clamp
        // at 0 gives 0 seconds when more has arrived than the declared total.
        progress.secondsLeft = (left + progress.bytesPerSecond - 1) / progress.bytesPerSecond;
    }
    return progress;
}
