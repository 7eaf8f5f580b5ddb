#pragma once

#include "data/binary_downloader.h"
#include "data/file_download.h"
#include "data/package_unpacker.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QRegularExpression>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

// One installation of a package (a game, a launcher release) into the data folder, from the lock
// to the unpacked folder: it takes the lock, downloads the archive, unpacks it into place, and is
// cancelled through one token. One object per installation; the caller writes what records it.
//
// The files of an installation named `stem` in `folder`:
//   <stem>.lock         held while a launcher installs it (another one leaves it alone)
//   <stem>.zip          the archive, kept beside an installed game
//   <stem>.zip.part     the archive while it arrives
//   <stem>              the unpacked folder
//   <stem>.partial      the folder while it is unpacked
//   <stem>.old          the folder it replaces, while the two are swapped
class PackageInstallation {
public:
    struct Files {
        QString lock;
        QString archive;
        QString archivePart;
        QString target;
    };
    static Files filesOf(const QString& folder, const QString& stem);
    // The per-user folder the installations live in (the application's cache folder); throws
    // FileSystemException when there is none.
    static QCoro::Task<QString> dataFolder();
    // Matches the name of any file of an installation but its folder and lock: captured(1) is the
    // stem, captured(2) the suffix ("zip", "zip.part", "partial", "old").
    static const QRegularExpression& fileName();

    // How far the download is, as the tiles show it.
    struct Progress {
        qint64 received = 0;
        // None while the length is unknown.
        std::optional<qint64> total;
        // Over the last few seconds; 0 before there is a measure.
        qint64 bytesPerSecond = 0;
        std::optional<qint64> secondsLeft;
    };

    // `unknownLengthCeiling`: the most a body without a length may take (see FileDownload).
    PackageInstallation(std::shared_ptr<BinaryDownloader> downloader, QString url, Files files,
                        qint64 unknownLengthCeiling = FileDownload::kPackageCeilingBytes);
    // Another launcher's lock stays untouched; this one's is let go.
    ~PackageInstallation();
    PackageInstallation(const PackageInstallation&) = delete;
    PackageInstallation& operator=(const PackageInstallation&) = delete;

    // False when another launcher on this machine holds the lock.
    bool lock();
    // Sends the request; completes at the answer's head (see FileDownload::open).
    QCoro::Task<void> open();
    // Reads the body into the archive (see FileDownload::finish).
    QCoro::Task<void> receive();
    // Unpacks the archive into place, all or nothing (see PackageUnpacker::unpack).
    QCoro::Task<UnpackResult> unpack(PackageUnpacker::Swap swap = {});
    // Stops the download or the unpacking, whichever runs; it throws its cancel exception.
    void cancel();
    bool isCancelled() const { return cancelled_->load(); }

    bool isOpen() const { return download_ != nullptr; }
    // Bytes unpacked so far and the archive's declared content (0 before the unpacking begins).
    std::pair<qint64, qint64> unpacked() const;
    bool hasArchive() const { return archived_; }
    std::optional<qint64> total() const;
    // Bytes of the archive on disk so far.
    qint64 received() const { return download_ ? download_->received() : 0; }
    // The progress now, with a new sample in the rate window (so called once per refresh).
    Progress sampleProgress();
    const Files& files() const { return files_; }

private:
    std::shared_ptr<BinaryDownloader> downloader_;
    QString url_;
    Files files_;
    qint64 unknownLengthCeiling_;
    QLockFile lock_;
    std::shared_ptr<FileDownload> download_;
    PackageUnpacker::CancelFlag cancelled_ = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<UnpackProgress> unpacking_ = std::make_shared<UnpackProgress>();
    bool archived_ = false;
    // (milliseconds, bytes on disk) of the last few seconds, oldest first.
    std::deque<std::pair<qint64, qint64>> samples_;
    QElapsedTimer clock_;
};
