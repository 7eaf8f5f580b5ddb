#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

struct UnpackResult {
    qint64 files = 0;   // entries written (files, folders, kept symlinks)
    qint64 skipped = 0; // entries refused by the safety rules
    qint64 bytes = 0;   // bytes of file content written
    // The names of the refused entries as the archive gives them, the first kMaxNamed of them.
    QStringList skippedEntries;
    static constexpr qsizetype kMaxNamed = 50;

    bool operator==(const UnpackResult&) const = default;
};

// How far an unpacking on a worker thread has come, read from any thread.
struct UnpackProgress {
    // Bytes of file content written so far.
    std::atomic<qint64> written{0};
    // The archive's declared content, known once the unpacking has begun (0 before).
    std::atomic<qint64> total{0};
};

// What an installation adds around the swap of its folder (see PackageUnpacker::unpack).
struct UnpackSwap {
    // Called on the worker thread with the complete unpacked folder just before it replaces
    // targetDir (an installation writes its marker there); a throw fails the unpacking.
    std::function<void(const QString& unpackedDir)> beforeSwap;
    // The folder replaced stays as targetDir + ".old" until removeOld(): until the caller
    // has recorded the new installation, a crash can still go back to the old one.
    bool keepOld = false;
};

// Unpacks a ZIP package (a game, or a launcher release) into a folder, all or nothing: the
// archive is unpacked beside the folder and swapped in only when complete. Nothing is ever
// written outside the folder: entries with absolute paths, drive letters or ".." parts, links
// leading out, and special files are skipped. Names flagged as UTF-8 are read as UTF-8, others as
// UTF-8 when they are, else as CP932; a name that reads neither way, or that Windows cannot hold,
// refuses the package as damaged.
class PackageUnpacker {
public:
    using CancelFlag = std::shared_ptr<std::atomic_bool>;
    // Free space that an unpacking leaves on its volume at the least.
    static constexpr qint64 kMarginBytes = 256LL * 1024 * 1024;

    using Swap = UnpackSwap;
    // What discardLeftovers keeps when a crash left both targetDir and targetDir + ".old".
    enum class Keep { Current, Old };

    // Unpacks the ZIP at `archivePath` into `targetDir` on a worker thread, awaited; the UI
    // thread never blocks.
    //  1. The archive's total uncompressed size and a margin (kMarginBytes) are checked against
    //     the free space of the target's volume: more than is free throws
    //     InsufficientSpaceException and nothing is changed.
    //  2. Everything is unpacked into targetDir + ".partial" (removed first when present).
    //  3. Only a complete unpack replaces targetDir: the old folder (if any) is renamed to
    //     targetDir + ".old", the partial one renamed to targetDir, then the old one deleted
    //     (unless `swap` keeps it).
    // Any failure (a broken archive: PackageException; a failing write, e.g. a full disk:
    // FileSystemException; a cancel: UnpackCancelledException) removes the partial folder and
    // leaves targetDir as it was. When targetDir is a link to a folder, the link stays and the
    // folder it names is replaced. Unpackings into the same folder run one after the other.
    // `progress`, when given, follows the bytes written.
    static QCoro::Task<UnpackResult> unpack(QString archivePath, QString targetDir,
                                            CancelFlag cancel = {},
                                            std::shared_ptr<UnpackProgress> progress = {},
                                            Swap swap = {});
    // The same, blocking, on the calling thread (the worker's body; benchmarks).
    static UnpackResult unpackNow(const QString& archivePath, const QString& targetDir,
                                  const std::atomic_bool* cancel = nullptr,
                                  UnpackProgress* progress = nullptr, const Swap& swap = {});
    // Removes the folder an unpacking with Swap::keepOld replaced. Throws FileSystemException.
    static void removeOld(const QString& targetDir);
    // Removes what an interrupted unpack of `targetDir` left: targetDir + ".partial" and
    // targetDir + ".old" (never targetDir itself). If targetDir is missing but targetDir + ".old"
    // exists (a crash between the two renames), the old folder is renamed back instead; with
    // Keep::Old, the old folder replaces targetDir even when both exist (a crash after the swap,
    // before the new installation was recorded). Throws FileSystemException when something
    // cannot be removed or renamed.
    static void discardLeftovers(const QString& targetDir, Keep keep = Keep::Current);
    // Where an unpacking keeps the folder it replaced.
    static QString oldDir(const QString& targetDir);
    // The total uncompressed size of the archive's entries; throws PackageException.
    static qint64 uncompressedSize(const QString& archivePath);
};
