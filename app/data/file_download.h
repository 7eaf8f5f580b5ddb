#pragma once

#include "data/binary_downloader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Raised by a download that was cancelled: nobody is told, nothing is left behind.
class DownloadCancelledException : public std::runtime_error {
public:
    DownloadCancelledException() : std::runtime_error("The download was cancelled") {}
};

// Streams one file to disk: into "<final path>.part" as it arrives, renamed to the final path only
// once it is whole, so nothing holds the file in memory and a half file is never taken for a whole
// one. A transfer cut off mid-body is tried again (a short pause first, at most `kRetries` times),
// continuing from the bytes on disk when the server offers partial answers for an unchanged file;
// a server that sends the whole file again starts it over.
class FileDownload {
public:
    static constexpr int kRetries = 3;
    // A body without a length may take at most half of the free space its volume had when the
    // download began, and at most this much: a game package, a launcher release.
    static constexpr qint64 kPackageCeilingBytes = 16LL * 1024 * 1024 * 1024;
    static constexpr qint64 kReleaseCeilingBytes = 2LL * 1024 * 1024 * 1024;
    // A body that brings less than this in a window of this length has stalled: the try fails
    // and the next one resumes.
    static constexpr qint64 kSlowWindowBytes = 1024;
    static constexpr std::chrono::seconds kSlowWindow{60};
    static void setSlowWindowForTesting(std::optional<std::chrono::milliseconds> window);

    FileDownload(std::shared_ptr<BinaryDownloader> downloader, QString url, QString finalPath,
                 qint64 unknownLengthCeiling = kPackageCeilingBytes);
    // Removes the ".part" file of a download that did not finish.
    ~FileDownload();
    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;

    // Sends the request and completes at the answer's head. Throws TransportException (no answer
    // or an error status), InsufficientSpaceException (an announced length larger than the free
    // space) and DownloadCancelledException.
    QCoro::Task<void> open();
    // Reads the body to its end and puts the whole file in place. Throws TransportException (the
    // last try failed, or the body was longer or shorter than announced), FileSystemException (a
    // write failed), InsufficientSpaceException and DownloadCancelledException; the ".part" file
    // is removed on every failure.
    QCoro::Task<void> finish();
    // Aborts the transfer; the running open() or finish() throws DownloadCancelledException.
    void cancel();

    bool isCancelled() const { return cancelled_; }
    // Bytes of the file on disk so far.
    qint64 received() const { return received_; }
    // The whole file's length; none while the server has not announced one.
    std::optional<qint64> total() const { return total_; }
    QString partPath() const { return finalPath_ + QStringLiteral(".part"); }
    QString finalPath() const { return finalPath_; }

    // Tests: the pause before a new try.
    static void setRetryPauseForTesting(std::optional<std::chrono::milliseconds> pause);

private:
    // Takes the answer that `request` brought (the first, or one after a cut).
    void accept(const BinaryResponse& response);
    QCoro::Task<void> receiveBody();
    void throwIfCancelled() const;
    void discardPart();

    std::shared_ptr<BinaryDownloader> downloader_;
    QString url_;
    QString finalPath_;
    QFile part_;
    std::shared_ptr<ByteStream> body_;
    std::optional<qint64> total_;
    qint64 received_ = 0;
    qint64 unknownLengthCeiling_;
    // What a body without a length may take; set when the download opens.
    qint64 unknownLengthBudget_ = 0;
    bool resumable_ = false;
    QByteArray validator_;
    bool cancelled_ = false;
    bool finished_ = false;
};
