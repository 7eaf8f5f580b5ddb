#include "data/package_unpacker.h"

#include "data/archive_library.h"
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
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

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
#include <clocale>
#include <iconv.h>
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {
namespace fs = std::filesystem;

// Unpacking reads blocks as large as libarchive's inflate buffer: few system calls, and stored
// entries are handed out straight from the buffer; larger blocks measured slower (they no longer
// stay in the processor's cache between the read and the write). Summing the sizes reads only
// headers, each after a seek: small blocks.
constexpr size_t dataBlockSize = 256 * 1024;
constexpr size_t headerBlockSize = 16 * 1024;

using Archive = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

const ArchiveLibrary& libarchive() {
    return ArchiveLibrary::get();
}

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
    const char* reason = libarchive().error_string(archive);
    return PackageException(
        u"Cannot read the package '" + archivePath + u"': " +
        (reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown archive error")));
}

// How a ZIP names its entries. A name flagged as UTF-8 is read as UTF-8. A name without the flag
// is in whatever the packing tool used: UTF-8 when it reads as UTF-8, else CP932, which is what
// Windows tools in Japan write. libarchive reads flagged names as UTF-8 whatever it is told, and
// reads unflagged ones in the character set it is told: the names pass asks for ISO-8859-1, which
// hands back each byte of an unflagged name as one character, and the unpacking pass for UTF-8.
// Both passes turn a backslash into a slash.
enum class NameCharset { Bytes, Utf8 };

#ifndef Q_OS_WIN
// libarchive converts names to the thread's locale: a UTF-8 one, whatever the process runs in, so
// that nothing depends on how the launcher was started.
class Utf8Locale {
public:
    Utf8Locale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))) {
        if (utf8_)
            previous_ = uselocale(utf8_);
    }
    ~Utf8Locale() {
        if (utf8_) {
            uselocale(previous_);
            freelocale(utf8_);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};
#else
struct Utf8Locale {};
#endif

Archive openArchive(const QString& archivePath, size_t blockSize, NameCharset names) {
    Archive archive(libarchive().read_new(), libarchive().read_free);
    if (!archive)
        throw std::bad_alloc();
    // Only the central directory carries the unix modes and tells links from files: an archive
    // without one (cut short) is refused instead of being read as a stream.
    libarchive().read_support_format_zip_seekable(archive.get());
    if (libarchive().read_set_format_option(archive.get(), "zip", "hdrcharset",
                                            names == NameCharset::Bytes ? "ISO-8859-1" : "UTF-8") !=
        ARCHIVE_OK)
        throw packageFailure(archive.get(), archivePath);
#ifdef Q_OS_WIN
    const int status = libarchive().read_open_filename_w(
        archive.get(), reinterpret_cast<const wchar_t*>(archivePath.utf16()), blockSize);
#else
    const int status = libarchive().read_open_filename(
        archive.get(), QFile::encodeName(archivePath).constData(), blockSize);
#endif
    if (status != ARCHIVE_OK)
        throw packageFailure(archive.get(), archivePath);
    return archive;
}

// The next entry, or nullptr at the end. A warning (a name that does not convert) still gives
// a usable entry.
struct archive_entry* nextEntry(struct archive* archive, const QString& archivePath) {
    struct archive_entry* entry = nullptr;
    const int status = libarchive().read_next_header(archive, &entry);
    if (status == ARCHIVE_EOF)
        return nullptr;
    if (status < ARCHIVE_WARN)
        throw packageFailure(archive, archivePath);
    return entry;
}

#ifndef Q_OS_WIN
// A link's target: links are written on POSIX systems only.
QString entryText(const char* utf8, const char* raw) {
    if (utf8)
        return QString::fromUtf8(utf8);
    return raw ? QFile::decodeName(raw) : QString();
}
#endif

// The entry's name as libarchive converted it; empty when it could not.
QString convertedPath(struct archive_entry* entry) {
#ifdef Q_OS_WIN
    if (const wchar_t* wide = libarchive().entry_pathname_w(entry))
        return QString::fromWCharArray(wide);
    return {};
#else
    const char* utf8 = libarchive().entry_pathname_utf8(entry);
    return utf8 ? QString::fromUtf8(utf8) : QString();
#endif
}

bool isCp932Lead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

// `bytes` read as CP932, or none when they are not CP932.
std::optional<QString> fromCp932(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QString();
#ifdef Q_OS_WIN
    const int length = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.constData(),
                                           int(bytes.size()), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(size_t(length), L'\0');
    if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()),
                            wide.data(), length) != length)
        return std::nullopt;
    return QString::fromWCharArray(wide.data(), length);
#else
    const iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray in = bytes;
    // Every CP932 character becomes at most three bytes of UTF-8.
    QByteArray out(bytes.size() * 3, Qt::Uninitialized);
    char* inAt = in.data();
    size_t inLeft = size_t(in.size());
    char* outAt = out.data();
    size_t outLeft = size_t(out.size());
    const size_t converted = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (converted == size_t(-1) || inLeft != 0)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
#endif
}

// A name for the log: bytes that are not printable ASCII as \\xNN.
QString printable(const QString& name) {
    QString shown;
    for (const QChar c : name) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            shown.append(c);
        else if (c.unicode() <= 0xff)
            shown.append(u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0'));
        else
            shown.append(c);
    }
    return shown;
}

// The entry's name, from what the names pass (`bytesPass`) and the unpacking pass (`utf8Pass`)
// read; none when the name cannot be read without loss: a name flagged as UTF-8 that is not, or
// an unflagged name that is neither UTF-8 nor CP932.
std::optional<QString> decodeName(const QString& bytesPass, const QString& utf8Pass) {
    if (bytesPass.isEmpty())
        return std::nullopt;
    QString name;
    if (bytesPass == utf8Pass) {
        // Flagged, or plain ASCII: the two readings agree.
        name = bytesPass;
    } else {
        QByteArray bytes;
        bytes.reserve(bytesPass.size());
        for (const QChar c : bytesPass) {
            // A flagged name reads alike in both passes; this one is not flagged.
            if (c.unicode() > 0xff)
                return std::nullopt;
            bytes.append(char(c.unicode()));
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        name = utf8.decode(bytes);
        if (utf8.hasError()) {
            // libarchive turned each backslash into a slash, including the second byte of the
            // CP932 characters that end in 0x5C ("ソ", "表"); a slash is never such a byte.
            for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
                if (isCp932Lead(static_cast<unsigned char>(bytes[i]))) {
                    if (bytes[i + 1] == '/')
                        bytes[i + 1] = '\\';
                    ++i;
                }
            }
            const std::optional<QString> cp932 = fromCp932(bytes);
            if (!cp932)
                return std::nullopt;
            name = *cp932;
        }
    }
    if (name.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return name;
}

// The names of an archive's entries in the order libarchive reads them (the names pass's
// readings, to be decoded with the unpacking pass's), and the sum of the files' sizes.
struct Headers {
    QStringList names;
    qint64 totalBytes = 0;
};

Headers readHeaders(const QString& archivePath) {
    [[maybe_unused]] const Utf8Locale locale;
    const Archive archive = openArchive(archivePath, headerBlockSize, NameCharset::Bytes);
    Headers headers;
    while (struct archive_entry* entry = nextEntry(archive.get(), archivePath)) {
        headers.names.append(convertedPath(entry));
        if (libarchive().entry_filetype(entry) != AE_IFREG ||
            !libarchive().entry_size_is_set(entry))
            continue;
        const qint64 size = qMax<qint64>(0, libarchive().entry_size(entry));
        headers.totalBytes = size > std::numeric_limits<qint64>::max() - headers.totalBytes
                                 ? std::numeric_limits<qint64>::max()
                                 : headers.totalBytes + size;
    }
    return headers;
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
    Extraction(const QString& archivePath, const QString& folder, const Headers& headers,
               const std::atomic_bool* cancel, UnpackProgress* progress)
        : archivePath_(archivePath), root_(QFileInfo(folder).canonicalFilePath()),
          names_(headers.names), declaredBytes_(headers.totalBytes), cancel_(cancel),
          progress_(progress) {
        if (root_.isEmpty())
            throw fileFailure(QStringLiteral("Cannot open the unpacking folder"), folder,
                              std::make_error_code(std::errc::no_such_file_or_directory));
    }

    UnpackResult run() {
        [[maybe_unused]] const Utf8Locale locale;
        const Archive archive = openArchive(archivePath_, dataBlockSize, NameCharset::Utf8);
        qsizetype index = 0;
        while (struct archive_entry* entry = nextEntry(archive.get(), archivePath_)) {
            throwIfCancelled(cancel_);
            if (index >= names_.size())
                throw PackageException(u"The package '" + archivePath_ +
                                       u"' changed while it was being unpacked"_s);
            const QString& read = names_[index++];
            const std::optional<QString> name = decodeName(read, convertedPath(entry));
            // A name read with loss could land on another entry's file, or on none at all.
            if (!name)
                throw PackageException(u"The package '" + archivePath_ +
                                       u"' holds a name that cannot be read (entry " +
                                       QString::number(index) + u"): '" + printable(read) + u'\'');
            if (write(archive.get(), entry, *name)) {
                ++result_.files;
            } else {
                ++result_.skipped;
                if (result_.skippedEntries.size() < UnpackResult::kMaxNamed)
                    result_.skippedEntries.append(*name);
            }
        }
        return result_;
    }

private:
    // True when the entry was written, false when it was refused.
    bool write(struct archive* archive, struct archive_entry* entry, const QString& name) {
        const std::optional<QStringList> parts = safeParts(name);
        if (!parts || libarchive().entry_hardlink(entry))
            return false;
        // A package is made for Windows: a name it cannot hold (a device, a trailing dot, a
        // stream, a reserved character) means a damaged or hostile package, on every system.
        for (const QString& part : *parts) {
            if (!isWindowsName(part))
                throw PackageException(u"The package '" + archivePath_ +
                                       u"' holds a name that Windows cannot hold: '" + name +
                                       u'\'');
        }
        const auto type = libarchive().entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return false;
        const std::optional<QString> parent = parentFolder(*parts);
        if (!parent)
            return false;
        const QString path = *parent + u'/' + parts->last();
        const fs::file_type existing = typeAt(path);
        if (type == AE_IFDIR) {
            if (existing == fs::file_type::not_found)
                makeFolder(path, int(libarchive().entry_perm(entry)));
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
            entryText(libarchive().entry_symlink_utf8(entry), libarchive().entry_symlink(entry)));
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
        const int mode = int(libarchive().entry_perm(entry)) & 0777;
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
            const int status = libarchive().read_data_block(archive, &block, &size, &offset);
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
        if (libarchive().entry_mtime_is_set(entry))
            file.setFileTime(
                QDateTime::fromSecsSinceEpoch(libarchive().entry_mtime(entry), Qt::UTC),
                QFileDevice::FileModificationTime);
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw fileFailure(QStringLiteral("Cannot write a file of the package"), path, file);
    }

    QString archivePath_;
    QString root_;
    // The names pass's readings of the entries' names, in order.
    QStringList names_;
    qint64 declaredBytes_;
    const std::atomic_bool* cancel_;
    UnpackProgress* progress_;
    UnpackResult result_;
    // Relative paths known to be real folders (not reached through a link): no need to look.
    QSet<QString> folders_;
    bool viaLink_ = false;
};

// Puts the complete `partial` folder in place of `folder`, keeping the old one until then.
void swapIn(const QString& partial, const QString& folder, bool keepOld) {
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
    if (installed && !keepOld)
        removeQuietly(old);
}

struct WorkerOutcome {
    UnpackResult result;
    std::exception_ptr error;
};
} // namespace

QCoro::Task<UnpackResult> PackageUnpacker::unpack(QString archivePath, QString targetDir,
                                                  CancelFlag cancel,
                                                  std::shared_ptr<UnpackProgress> progress,
                                                  Swap swap) {
    // Failures travel back by hand: QtConcurrent would wrap anything but a QException.
    QFuture<WorkerOutcome> future =
        QtConcurrent::run([archivePath, targetDir, cancel, progress, swap = std::move(swap)] {
            WorkerOutcome outcome;
            try {
                outcome.result =
                    unpackNow(archivePath, targetDir, cancel.get(), progress.get(), swap);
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
                                        const std::atomic_bool* cancel, UnpackProgress* progress,
                                        const Swap& swap) {
    throwIfCancelled(cancel);
    const QString folder = realFolder(targetDir);
    const FolderLock lock(folder, cancel);

    const Headers headers = readHeaders(archivePath);
    const qint64 needed = headers.totalBytes;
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
            Extraction(archivePath, partial, headers, cancel, progress).run();
        throwIfCancelled(cancel);
        if (swap.beforeSwap)
            swap.beforeSwap(partial);
        swapIn(partial, folder, swap.keepOld);
        return result;
    } catch (...) {
        removeQuietly(partial);
        throw;
    }
}

void PackageUnpacker::removeOld(const QString& targetDir) {
    removeOrThrow(oldDir(targetDir), QStringLiteral("Cannot remove an old installation"));
}

QString PackageUnpacker::oldDir(const QString& targetDir) {
    return oldFolder(realFolder(targetDir));
}

void PackageUnpacker::discardLeftovers(const QString& targetDir, Keep keep) {
    const QString folder = realFolder(targetDir);
    const QString old = oldFolder(folder);
    // The newer folder goes aside as a partial one first, so that a crash in between leaves
    // the old folder to be restored by the next call.
    if (keep == Keep::Old && present(folder) && present(old)) {
        removeOrThrow(partialFolder(folder),
                      QStringLiteral("Cannot remove an earlier partial unpacking"));
        renameOrThrow(folder, partialFolder(folder),
                      QStringLiteral("Cannot move the newer installation aside"));
    }
    if (!present(folder) && present(old))
        renameOrThrow(old, folder, QStringLiteral("Cannot restore the installation"));
    removeOrThrow(partialFolder(folder), QStringLiteral("Cannot remove a partial unpacking"));
    removeOrThrow(old, QStringLiteral("Cannot remove an old installation"));
}

qint64 PackageUnpacker::uncompressedSize(const QString& archivePath) {
    return readHeaders(archivePath).totalBytes;
}
