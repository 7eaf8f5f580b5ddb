#include "data/package_unpacker.h"

#include "domain/exception/file_system_exception.h"
#include "domain/exception/game_install_exception.h"
#include "domain/exception/insufficient_space_exception.h"
#include "domain/exception/package_exception.h"
#include "domain/exception/unpack_cancelled_exception.h"
#include "support/disk_space.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#endif

namespace {
namespace fs = std::filesystem;

// Unpacking reads blocks as large as libarchive's inflate buffer: few system calls, and stored
// entries are handed out straight from the buffer; larger blocks measured slower (they no longer
// stay in the processor's cache between the read and the write). Summing the sizes reads only
// headers, each after a seek: small blocks.
constexpr size_t dataBlockSize = 256 * 1024;
constexpr size_t headerBlockSize = 16 * 1024;

using Archive = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

fs::path fsPath(const QString& path) {
    return fs::path(path.toStdU16String());
}

void throwIfCancelled(const std::atomic_bool* cancel) {
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw UnpackCancelledException();
}

FileSystemException fileFailure(const QString& operation, const QString& path,
                                std::error_code error) {
    FileSystemException::Kind kind = FileSystemException::Kind::General;
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        kind = FileSystemException::Kind::AccessDenied;
    else if (error == std::errc::no_such_file_or_directory)
        kind = FileSystemException::Kind::NotFound;
    else if (error == std::errc::file_exists)
        kind = FileSystemException::Kind::AlreadyExists;
    return FileSystemException(kind, operation, path, QString::fromStdString(error.message()));
}

FileSystemException fileFailure(const QString& operation, const QString& path,
                                const QFileDevice& file) {
    const auto kind = file.error() == QFileDevice::PermissionsError
                          ? FileSystemException::Kind::AccessDenied
                          : FileSystemException::Kind::General;
    return FileSystemException(kind, operation, path, file.errorString());
}

PackageException packageFailure(struct archive* archive, const QString& archivePath) {
    const char* reason = archive_error_string(archive);
    return PackageException(
        u"Cannot read the package '" + archivePath + u"': " +
        (reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown archive error")));
}

Archive openArchive(const QString& archivePath, size_t blockSize) {
    Archive archive(archive_read_new(), archive_read_free);
    if (!archive)
        throw std::bad_alloc();
    // Only the central directory carries the unix modes and tells links from files: an archive
    // without one (cut short) is refused instead of being read as a stream.
    archive_read_support_format_zip_seekable(archive.get());
#ifdef Q_OS_WIN
    const int status = archive_read_open_filename_w(
        archive.get(), reinterpret_cast<const wchar_t*>(archivePath.utf16()), blockSize);
#else
    const int status = archive_read_open_filename(
        archive.get(), QFile::encodeName(archivePath).constData(), blockSize);
#endif
    if (status != ARCHIVE_OK)
        throw packageFailure(archive.get(), archivePath);
    return archive;
}

// The next entry, or nullptr at the end. A warning (a name the locale cannot show) still gives
// a usable entry.
struct archive_entry* nextEntry(struct archive* archive, const QString& archivePath) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(archive, &entry);
    if (status == ARCHIVE_EOF)
        return nullptr;
    if (status < ARCHIVE_WARN)
        throw packageFailure(archive, archivePath);
    return entry;
}

#ifndef Q_OS_WIN
// libarchive converts an entry's name from the archive's character set into the locale's. In a
// locale that is not UTF-8 (the "C" locale of a session without LANG) it cannot convert a name
// stored as UTF-8 beyond ASCII and gives out no name at all, so the entry would be skipped as
// nameless. For as long as it reads an archive, the reading thread takes a UTF-8 locale: names
// come out as UTF-8, which is also what Qt writes file names in.
class Utf8Names {
public:
    Utf8Names() {
        if (qstrcmp(nl_langinfo(CODESET), "UTF-8") == 0)
            return;
        utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8_)
            previous_ = uselocale(utf8_);
    }
    ~Utf8Names() {
        if (!utf8_)
            return;
        uselocale(previous_);
        freelocale(utf8_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t utf8_ = locale_t(nullptr);
    locale_t previous_ = locale_t(nullptr);
};
#endif

// A name as libarchive gives it: in UTF-8 where it can convert it, else as the stored bytes,
// which are the name as the file system takes it.
QString entryText(const char* utf8, const char* raw) {
    if (utf8)
        return QString::fromUtf8(utf8);
    return raw ? QFile::decodeName(raw) : QString();
}

QString entryPath(struct archive_entry* entry) {
#ifdef Q_OS_WIN
    if (const wchar_t* wide = archive_entry_pathname_w(entry))
        return QString::fromWCharArray(wide);
#endif
    return entryText(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
}

bool hasDriveLetter(const QString& path) {
    return path.size() >= 2 && path[1] == u':' &&
           ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z'));
}

// Whether Windows can hold a file or folder of this name as written. Device names ("CON",
// "nul.txt", "COM1") open the device instead of a file; a trailing dot or space is dropped by the
// system, so "a." would land on "a"; "name:stream" would write an alternate data stream of another
// file; the other characters are refused by the system anyway.
bool isWindowsName(const QString& name) {
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"|?*").contains(c))
            return false;
    }
    static const QRegularExpression device(
        QStringLiteral(
            R"(^(con|prn|aux|nul|conin\$|conout\$|com[1-9\x{b9}\x{b2}\x{b3}]|lpt[1-9\x{b9}\x{b2}\x{b3}])( *\..*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return !device.match(name).hasMatch();
}

// The parts of an archive path, or none when the path may not be written: absolute, with a
// drive letter or a ".." part, or nothing left once "." and empty parts are dropped.
std::optional<QStringList> safeParts(QString path) {
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/') || hasDriveLetter(path))
        return std::nullopt;
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..")
            return std::nullopt;
        if (part == u".")
            continue;
        parts << part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

#ifndef Q_OS_WIN
// Windows never makes the package's links (see writeLink).
struct LinkTarget {
    QString text;  // the target as written to the link
    qsizetype ups; // its leading ".." parts
};

// A relative link target whose ".." parts all lead; none otherwise. "a/../b" is refused even
// though it reads as "b": the system follows "a" first, and "a" may itself be a link.
std::optional<LinkTarget> safeLinkTarget(QString target) {
    target.replace(u'\\', u'/');
    if (target.isEmpty() || target.startsWith(u'/') || hasDriveLetter(target))
        return std::nullopt;
    QStringList parts;
    qsizetype ups = 0;
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (ups != parts.size())
                return std::nullopt;
            ++ups;
        }
        parts << part;
    }
    return LinkTarget{parts.isEmpty() ? QStringLiteral(".") : parts.join(u'/'), ups};
}
#endif

QFileDevice::Permissions permissionsFromMode(int mode) {
    QFileDevice::Permissions permissions;
    if (mode & 0400)
        permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200)
        permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0040)
        permissions |= QFileDevice::ReadGroup;
    if (mode & 0020)
        permissions |= QFileDevice::WriteGroup;
    if (mode & 0010)
        permissions |= QFileDevice::ExeGroup;
    if (mode & 0004)
        permissions |= QFileDevice::ReadOther;
    if (mode & 0002)
        permissions |= QFileDevice::WriteOther;
    if (mode & 0001)
        permissions |= QFileDevice::ExeOther;
    return permissions;
}

fs::file_type typeAt(const QString& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(fsPath(path), error);
    if (error && status.type() != fs::file_type::not_found)
        throw fileFailure(QStringLiteral("Cannot examine a path of the package"), path, error);
    return status.type();
}

bool present(const QString& path) {
    return typeAt(path) != fs::file_type::not_found;
}

// Removes a file, a link (never what it names) or a whole folder; true when nothing is left.
bool removeEntry(const QString& path) {
    switch (typeAt(path)) {
    case fs::file_type::not_found:
        return true;
    case fs::file_type::directory:
        return QDir(path).removeRecursively();
    default:
        return QFile::remove(path);
    }
}

// For clean-ups on the way out: they must not replace the failure being reported, nor turn a
// completed installation into a failed one.
void removeQuietly(const QString& path) noexcept {
    try {
        removeEntry(path);
    } catch (...) {
    }
}

void removeOrThrow(const QString& path, const QString& operation) {
    if (!removeEntry(path))
        throw FileSystemException(FileSystemException::Kind::General, operation, path,
                                  QStringLiteral("some of its content could not be removed"));
}

void renameOrThrow(const QString& from, const QString& to, const QString& operation) {
    std::error_code error;
    fs::rename(fsPath(from), fsPath(to), error);
    if (error)
        throw fileFailure(operation, from, error);
}

void makeFolder(const QString& path, int mode) {
#ifdef Q_OS_WIN
    Q_UNUSED(mode);
    const bool made = QDir().mkdir(path);
    const int reason = EIO;
#else
    // The owner keeps full access, or the folder's own content could not be written or removed.
    const bool made =
        ::mkdir(QFile::encodeName(path).constData(), mode_t((mode & 0777) | 0700)) == 0;
    const int reason = errno;
#endif
    if (!made)
        throw fileFailure(QStringLiteral("Cannot create a folder of the package"), path,
                          std::error_code(reason, std::generic_category()));
}

// The installation's real folder: a link in place of the folder (its user moved it to another
// volume) stays, and the folder it names is the one replaced.
QString realFolder(const QString& targetDir) {
    const QString absolute = QDir::cleanPath(QFileInfo(targetDir).absoluteFilePath());
    const QFileInfo info(absolute);
    if (!info.isSymLink())
        return absolute;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.symLinkTarget()) : canonical;
}

QString partialFolder(const QString& folder) {
    return folder + u".partial";
}

QString oldFolder(const QString& folder) {
    return folder + u".old";
}

// One unpacking per installation folder at a time: two downloads of one game may end together,
// and each must find its partial folder as it left it.
class FolderLock {
public:
    FolderLock(QString folder, const std::atomic_bool* cancel) : folder_(std::move(folder)) {
        std::unique_lock lock(mutex());
        while (busy().contains(folder_)) {
            released().wait_for(lock, std::chrono::milliseconds(100));
            throwIfCancelled(cancel);
        }
        busy().insert(folder_);
    }
    ~FolderLock() {
        {
            const std::lock_guard lock(mutex());
            busy().remove(folder_);
        }
        released().notify_all();
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::condition_variable& released() {
        static std::condition_variable instance;
        return instance;
    }
    static QSet<QString>& busy() {
        static QSet<QString> instance;
        return instance;
    }

    QString folder_;
};

// Writes the entries of one archive into a fresh folder.
class Extraction {
public:
    Extraction(const QString& archivePath, const QString& folder, qint64 declaredBytes,
               const std::atomic_bool* cancel, UnpackProgress* progress)
        : archivePath_(archivePath), root_(QFileInfo(folder).canonicalFilePath()),
          declaredBytes_(declaredBytes), cancel_(cancel), progress_(progress) {
        if (root_.isEmpty())
            throw fileFailure(QStringLiteral("Cannot open the unpacking folder"), folder,
                              std::make_error_code(std::errc::no_such_file_or_directory));
    }

    UnpackResult run() {
#ifndef Q_OS_WIN
        // Before the archive is opened: libarchive takes the locale's character set then.
        const Utf8Names utf8Names;
#endif
        const Archive archive = openArchive(archivePath_, dataBlockSize);
        while (struct archive_entry* entry = nextEntry(archive.get(), archivePath_)) {
            throwIfCancelled(cancel_);
            if (write(archive.get(), entry)) {
                ++result_.files;
            } else {
                ++result_.skipped;
                if (result_.skippedEntries.size() < UnpackResult::kMaxNamed)
                    result_.skippedEntries.append(entryPath(entry));
            }
        }
        return result_;
    }

private:
    // True when the entry was written, false when it was refused.
    bool write(struct archive* archive, struct archive_entry* entry) {
        const QString name = entryPath(entry);
        const std::optional<QStringList> parts = safeParts(name);
        if (!parts || archive_entry_hardlink(entry))
            return false;
        // A package is made for Windows: a name it cannot hold (a device, a trailing dot, a
        // stream, a reserved character) means a damaged or hostile package, on every system.
        for (const QString& part : *parts) {
            if (!isWindowsName(part))
                throw PackageException(u"The package '" + archivePath_ +
                                       u"' holds a name that Windows cannot hold: '" + name +
                                       u'\'');
        }
        const auto type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return false;
        const std::optional<QString> parent = parentFolder(*parts);
        if (!parent)
            return false;
        const QString path = *parent + u'/' + parts->last();
        const fs::file_type existing = typeAt(path);
        if (type == AE_IFDIR) {
            if (existing == fs::file_type::not_found)
                makeFolder(path, int(archive_entry_perm(entry)));
            else if (existing != fs::file_type::directory)
                return false;
            if (!viaLink_)
                folders_.insert(parts->join(u'/'));
            return true;
        }
        // A later entry of the same name replaces a file or a link, never a folder.
        if (existing == fs::file_type::directory)
            return false;
        if (existing != fs::file_type::not_found) {
            QFile earlier(path);
            if (!earlier.remove())
                throw fileFailure(QStringLiteral("Cannot replace a file of the package"), path,
                                  earlier);
        }
        if (type == AE_IFLNK)
            return writeLink(entry, *parent, path);
        writeFile(archive, entry, path);
        return true;
    }

    // The folder that receives the entry's last part, with the folders on the way created as
    // needed; none when a part of the way is a file, or a link that leads out of the root.
    std::optional<QString> parentFolder(const QStringList& parts) {
        QString relative;
        QString physical = root_;
        viaLink_ = false;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            relative = i == 0 ? parts[i] : relative + u'/' + parts[i];
            physical += u'/' + parts[i];
            if (!viaLink_ && folders_.contains(relative))
                continue;
            switch (typeAt(physical)) {
            case fs::file_type::not_found:
                makeFolder(physical, 0755);
                [[fallthrough]];
            case fs::file_type::directory:
                if (!viaLink_)
                    folders_.insert(relative);
                break;
            case fs::file_type::symlink: {
                // Only links made from this archive are here; they are followed only into a
                // folder inside the root, whatever was unpacked since they were made.
                const QFileInfo resolved(QFileInfo(physical).canonicalFilePath());
                if (!resolved.isDir() || !isInside(resolved.filePath()))
                    return std::nullopt;
                physical = resolved.filePath();
                viaLink_ = true;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return physical;
    }

    bool isInside(const QString& canonical) const {
        return canonical == root_ ||
               (canonical.startsWith(root_) && canonical.at(root_.size()) == u'/');
    }

    bool writeLink(struct archive_entry* entry, const QString& parent, const QString& path) {
#ifdef Q_OS_WIN
        // Making links needs a privilege there that players do not have.
        Q_UNUSED(entry);
        Q_UNUSED(parent);
        Q_UNUSED(path);
        return false;
#else
        const std::optional<LinkTarget> target = safeLinkTarget(
            entryText(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry)));
        // The leading ".." parts climb from the link's real folder; they may reach the root, no
        // further.
        const qsizetype depth = parent == root_ ? 0 : parent.mid(root_.size()).count(u'/');
        if (!target || target->ups > depth)
            return false;
        std::error_code error;
        fs::create_symlink(fsPath(target->text), fsPath(path), error);
        if (error)
            throw fileFailure(QStringLiteral("Cannot create a link of the package"), path, error);
        return true;
#endif
    }

    void writeFile(struct archive* archive, struct archive_entry* entry, const QString& path) {
        // Without set-user or set-group bits: a package never gets more rights than its player.
        const int mode = int(archive_entry_perm(entry)) & 0777;
        QFile file(path);
        // NewOnly: the way was cleared above, and a name that reappears is never followed.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                       permissionsFromMode(mode)))
            throw fileFailure(QStringLiteral("Cannot create a file of the package"), path, file);
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            throwIfCancelled(cancel_);
            const int status = archive_read_data_block(archive, &block, &size, &offset);
            if (status == ARCHIVE_EOF)
                break;
            // A checksum or length that does not match is only a warning to libarchive.
            if (status != ARCHIVE_OK)
                throw packageFailure(archive, archivePath_);
            if (offset != file.pos() && !file.seek(offset))
                throw fileFailure(QStringLiteral("Cannot write a file of the package"), path, file);
            if (file.write(static_cast<const char*>(block), qint64(size)) != qint64(size))
                throw fileFailure(QStringLiteral("Cannot write a file of the package"), path, file);
            result_.bytes += qint64(size);
            if (progress_)
                progress_->written.store(result_.bytes, std::memory_order_relaxed);
            // The free space was checked against the declared sizes.
            if (result_.bytes > declaredBytes_)
                throw PackageException(u"The package '" + archivePath_ +
                                       u"' holds more data than it declares");
        }
        if (archive_entry_mtime_is_set(entry))
            file.setFileTime(QDateTime::fromSecsSinceEpoch(archive_entry_mtime(entry), Qt::UTC),
                             QFileDevice::FileModificationTime);
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw fileFailure(QStringLiteral("Cannot write a file of the package"), path, file);
    }

    QString archivePath_;
    QString root_;
    qint64 declaredBytes_;
    const std::atomic_bool* cancel_;
    UnpackProgress* progress_;
    UnpackResult result_;
    // Relative paths known to be real folders (not reached through a link): no need to look.
    QSet<QString> folders_;
    bool viaLink_ = false;
};

// Puts the complete `partial` folder in place of `folder`, keeping the old one until then.
void swapIn(const QString& partial, const QString& folder) {
    const QString old = oldFolder(folder);
    const bool installed = present(folder);
    if (installed) {
        removeOrThrow(old, QStringLiteral("Cannot remove an earlier old installation"));
#ifdef Q_OS_WIN
        // A program running from the folder holds it: Windows refuses to move it, which the C
        // library reports only as an input/output error.
        const std::wstring from = QDir::toNativeSeparators(folder).toStdWString();
        const std::wstring to = QDir::toNativeSeparators(old).toStdWString();
        const std::error_code error(MoveFileExW(from.c_str(), to.c_str(), 0) ? 0
                                                                             : int(GetLastError()),
                                    std::system_category());
        if (error.value() == ERROR_SHARING_VIOLATION || error.value() == ERROR_ACCESS_DENIED ||
            error.value() == ERROR_LOCK_VIOLATION)
            throw InstallationInUseException(folder, QString::fromStdString(error.message()));
#else
        std::error_code error;
        fs::rename(fsPath(folder), fsPath(old), error);
#endif
        if (error)
            throw fileFailure(QStringLiteral("Cannot move the installation aside"), folder, error);
    }
    std::error_code error;
    fs::rename(fsPath(partial), fsPath(folder), error);
    if (error) {
        if (installed) {
            std::error_code restoreError;
            fs::rename(fsPath(old), fsPath(folder), restoreError);
        }
        throw fileFailure(QStringLiteral("Cannot move the unpacked package into place"), folder,
                          error);
    }
    // A failure here leaves only a leftover that the next discardLeftovers removes.
    if (installed)
        removeQuietly(old);
}

struct WorkerOutcome {
    UnpackResult result;
    std::exception_ptr error;
};
} // namespace

QCoro::Task<UnpackResult> PackageUnpacker::unpack(QString archivePath, QString targetDir,
                                                  CancelFlag cancel,
                                                  std::shared_ptr<UnpackProgress> progress) {
    // Failures travel back by hand: QtConcurrent would wrap anything but a QException.
    QFuture<WorkerOutcome> future = QtConcurrent::run([archivePath, targetDir, cancel, progress] {
        WorkerOutcome outcome;
        try {
            outcome.result = unpackNow(archivePath, targetDir, cancel.get(), progress.get());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    const WorkerOutcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.result;
}

UnpackResult PackageUnpacker::unpackNow(const QString& archivePath, const QString& targetDir,
                                        const std::atomic_bool* cancel, UnpackProgress* progress) {
    throwIfCancelled(cancel);
    const QString folder = realFolder(targetDir);
    const FolderLock lock(folder, cancel);

    const qint64 needed = uncompressedSize(archivePath);
    const QString volume = QFileInfo(folder).absolutePath();
    const qint64 available = DiskSpace::available(volume);
    // The volume is never left full: the system and the games need room to run.
    if (needed > available - kMarginBytes)
        throw InsufficientSpaceException(needed + kMarginBytes, available, volume);

    const QString partial = partialFolder(folder);
    removeOrThrow(partial, QStringLiteral("Cannot remove an earlier partial unpacking"));
    try {
        if (!QDir().mkpath(partial))
            throw fileFailure(QStringLiteral("Cannot create the unpacking folder"), partial,
                              std::make_error_code(std::errc::io_error));
        if (progress)
            progress->total.store(needed, std::memory_order_relaxed);
        const UnpackResult result =
            Extraction(archivePath, partial, needed, cancel, progress).run();
        throwIfCancelled(cancel);
        swapIn(partial, folder);
        return result;
    } catch (...) {
        removeQuietly(partial);
        throw;
    }
}

void PackageUnpacker::discardLeftovers(const QString& targetDir) {
    const QString folder = realFolder(targetDir);
    const QString old = oldFolder(folder);
    if (!present(folder) && present(old))
        renameOrThrow(old, folder, QStringLiteral("Cannot restore the installation"));
    removeOrThrow(partialFolder(folder), QStringLiteral("Cannot remove a partial unpacking"));
    removeOrThrow(old, QStringLiteral("Cannot remove an old installation"));
}

qint64 PackageUnpacker::uncompressedSize(const QString& archivePath) {
    const Archive archive = openArchive(archivePath, headerBlockSize);
    qint64 total = 0;
    while (struct archive_entry* entry = nextEntry(archive.get(), archivePath)) {
        if (archive_entry_filetype(entry) != AE_IFREG || !archive_entry_size_is_set(entry))
            continue;
        const qint64 size = qMax<qint64>(0, archive_entry_size(entry));
        total = size > std::numeric_limits<qint64>::max() - total
                    ? std::numeric_limits<qint64>::max()
                    : total + size;
    }
    return total;
}
