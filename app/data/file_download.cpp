#include "data/file_download.h"

#include "domain/exception/file_system_exception.h"
#include "domain/exception/insufficient_space_exception.h"
#include "domain/exception/transport_exception.h"
#include "support/disk_space.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {
std::optional<std::chrono::milliseconds>& retryPauseOverride() {
    static std::optional<std::chrono::milliseconds> pause;
    return pause;
}

// 1 s, 2 s, 4 s: long enough for a dropped connection to come back, short enough to be
// unnoticed beside a download of minutes.
std::optional<std::chrono::milliseconds>& slowWindowOverride() {
    static std::optional<std::chrono::milliseconds> window;
    return window;
}

std::chrono::milliseconds pauseBeforeTry(int tried) {
    if (const auto pause = retryPauseOverride())
        return *pause;
    return std::chrono::milliseconds(1000 << (tried - 1));
}

// Check the free space again after this much of a body without a length.

// The URL as failures name it: without its query or user info, which may hold a signature.
QString shown(const QString& url) {
    return QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

FileSystemException writeFailure(const QString& operation, const QFile& file) {
    return FileSystemException(FileSystemException::Kind::General, operation, file.fileName(),
                               file.errorString());
}
} // namespace

void FileDownload::setRetryPauseForTesting(std::optional<std::chrono::milliseconds> pause) {
    retryPauseOverride() = pause;
}

FileDownload::FileDownload(std::shared_ptr<BinaryDownloader> downloader, QString url,
                           QString finalPath, qint64 unknownLengthCeiling)
    : downloader_(std::move(downloader)), url_(std::move(url)), finalPath_(std::move(finalPath)),
      unknownLengthCeiling_(unknownLengthCeiling) {
    part_.setFileName(partPath());
}

FileDownload::~FileDownload() {
    if (body_)
        body_->cancel();
    if (!finished_)
        discardPart();
}

void FileDownload::cancel() {
    cancelled_ = true;
    if (body_)
        body_->cancel();
}

void FileDownload::throwIfCancelled() const {
    if (cancelled_)
        throw DownloadCancelledException();
}

void FileDownload::discardPart() {
    part_.close();
    QFile::remove(partPath());
}

QCoro::Task<void> FileDownload::open() {
    try {
        const BinaryResponse response = co_await downloader_->download(url_);
        throwIfCancelled();
        accept(response);
        const QString folder = QFileInfo(finalPath_).absolutePath();
        const qint64 available = DiskSpace::available(folder);
        if (total_ && *total_ > available)
            throw InsufficientSpaceException(*total_, available, folder);
        unknownLengthBudget_ = std::min(unknownLengthCeiling_, available / 2);
        if (!part_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw writeFailure(QStringLiteral("Cannot open file"), part_);
    } catch (...) {
        if (body_)
            body_->cancel();
        discardPart();
        if (cancelled_)
            throw DownloadCancelledException();
        throw;
    }
}

void FileDownload::accept(const BinaryResponse& response) {
    body_ = response.bytes;
    if (response.offset == 0) {
        // The whole file (again): what is on disk is worth nothing.
        received_ = 0;
        if (part_.isOpen() && !part_.resize(0))
            throw writeFailure(QStringLiteral("Cannot truncate file"), part_);
        if (part_.isOpen())
            part_.seek(0);
        resumable_ = response.acceptsRanges;
        validator_ = response.validator;
    }
    total_ = response.contentLength
                 ? std::optional<qint64>(response.offset + *response.contentLength)
                 : std::nullopt;
}

QCoro::Task<void> FileDownload::finish() {
    try {
        int tries = 0;
        for (;;) {
            try {
                co_await receiveBody();
                break;
            } catch (const TransportException&) {
                throwIfCancelled();
                if (++tries > kRetries)
                    throw;
            }
            // A new try after a pause; its own failure to connect counts as a try as well.
            for (;;) {
                co_await QCoro::sleepFor(pauseBeforeTry(tries));
                throwIfCancelled();
                try {
                    BinaryResponse response;
                    if (resumable_ && received_ > 0)
                        response = co_await downloader_->downloadFrom(url_, received_, validator_);
                    else
                        response = co_await downloader_->download(url_);
                    throwIfCancelled();
                    accept(response);
                    break;
                } catch (const TransportException& failure) {
                    throwIfCancelled();
                    // The server refuses the file now (gone, forbidden): asking again after a
                    // pause would only hear the same.
                    if (++tries > kRetries || failure.isRefusal())
                        throw;
                }
            }
        }
        if (total_ && received_ != *total_)
            throw TransportException(QStringLiteral("Download of %1 failed: %2 of %3 bytes arrived")
                                         .arg(shown(url_))
                                         .arg(received_)
                                         .arg(*total_));
        if (!part_.flush())
            throw writeFailure(QStringLiteral("Cannot write file"), part_);
        part_.close();
        // Replaces the file of an earlier download; rename does not overwrite.
        if (QFileInfo::exists(finalPath_) && !QFile::remove(finalPath_)) {
            QFile old(finalPath_);
            throw writeFailure(QStringLiteral("Cannot delete file"), old);
        }
        if (!QFile::rename(partPath(), finalPath_))
            throw writeFailure(QStringLiteral("Cannot rename file"), part_);
        finished_ = true;
        body_.reset();
    } catch (...) {
        if (body_)
            body_->cancel();
        discardPart();
        if (cancelled_)
            throw DownloadCancelledException();
        throw;
    }
}

void FileDownload::setSlowWindowForTesting(std::optional<std::chrono::milliseconds> window) {
    slowWindowOverride() = window;
}

QCoro::Task<void> FileDownload::receiveBody() {
    // The stream stays alive while this waits, whatever happens to the member.
    const std::shared_ptr<ByteStream> body = body_;
    const qint64 windowMs = slowWindowOverride().value_or(kSlowWindow).count();
    QElapsedTimer window;
    window.start();
    qint64 windowStart = received_;
    while (const std::optional<QByteArray> chunk = co_await body->next()) {
        throwIfCancelled();
        // A trickle (a byte now and then) is no download either.
        if (window.elapsed() >= windowMs) {
            if (received_ + chunk->size() - windowStart < kSlowWindowBytes)
                throw TransportException(
                    QStringLiteral("Download of %1 failed: less than %2 bytes arrived in %3 ms")
                        .arg(shown(url_))
                        .arg(kSlowWindowBytes)
                        .arg(windowMs));
            window.restart();
            windowStart = received_ + chunk->size();
        }
        if (part_.write(*chunk) != chunk->size())
            throw writeFailure(QStringLiteral("Cannot write file"), part_);
        received_ += chunk->size();
        if (total_ && received_ > *total_)
            throw TransportException(
                QStringLiteral("Download of %1 failed: more than the announced %2 bytes arrived")
                    .arg(shown(url_))
                    .arg(*total_));
        // A body without a length (or without an end) never fills the disk.
        if (!total_ && received_ > unknownLengthBudget_)
            throw InsufficientSpaceException(received_, unknownLengthBudget_,
                                             QFileInfo(finalPath_).absolutePath());
    }
}
