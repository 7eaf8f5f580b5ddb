/*
 * Builds ZIP archives for tests through libarchive, or byte by byte in writeNamedBytes. Each Entry
 * goes through add, which writes a header that chooses store or deflate for that entry, then any
 * content; beginFile and append stream a file of declared size. Special entries go in as empty
 * regular files, and close, after libarchive finishes, reopens the archive and writes their modes
 * into the central directory. The destructor calls close and drops its errors.
 */
#include "support/zip_writer.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace {
// 2024-01-01 00:00 UTC: the same entries give the same bytes.
constexpr time_t entryTime = 1704067200;

// Reads four bytes at `at` as little-endian by shifting in from the highest byte: bytes 01 00 A4
// 81 give 0x81A40001.
quint32 little32(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

quint16 little16(const QByteArray& bytes, qsizetype at) {
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}
} // namespace

ZipWriter::Entry ZipWriter::file(QString name, QByteArray content, int mode) {
    return {Kind::File, std::move(name), std::move(content), mode, false};
}

ZipWriter::Entry ZipWriter::storedFile(QString name, QByteArray content, int mode) {
    return {Kind::File, std::move(name), std::move(content), mode, true};
}

ZipWriter::Entry ZipWriter::folder(QString name, int mode) {
    return {Kind::Folder, std::move(name), {}, mode, false};
}

// The target travels in content as UTF-8, which header hands to libarchive as the link target.
ZipWriter::Entry ZipWriter::link(QString name, QString target) {
    return {Kind::Link, std::move(name), target.toUtf8(), 0777, false};
}

ZipWriter::Entry ZipWriter::special(QString name, int mode) {
    return {Kind::Special, std::move(name), {}, mode, false};
}

// Calling close here, not leaving it to the destructor, lets a failure reach the caller as an
// exception.
void ZipWriter::write(const QString& path, const QList<Entry>& entries) {
    ZipWriter writer(path);
    for (const Entry& entry : entries)
        writer.add(entry);
    writer.close();
}

ZipWriter::ZipWriter(const QString& path, int level)
    : path_(path), archive_(archive_write_new(), archive_write_free) {
    archive_write_set_format_zip(archive_.get());
    // Names as UTF-8 with the archive's UTF-8 flag, as packaging tools write them; left to the
    // locale, Windows' code page cannot hold a Japanese name and the header is refused.
    archive_write_set_format_option(archive_.get(), "zip", "hdrcharset", "UTF-8");
    archive_write_set_format_option(archive_.get(), "zip", "compression-level",
                                    QByteArray::number(level).constData());
    if (archive_write_open_filename(archive_.get(), QFile::encodeName(path).constData()) !=
        ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(archive_.get()));
}

// Destructors must not throw, so a failing close is silent here; call close first to see its
// error.
ZipWriter::~ZipWriter() {
    try {
        close();
    } catch (...) {
    }
}

// Files get header and content at once; a Special entry gets a stored empty 0644 file header, its
// real mode kept for close; folders and links get a header of size 0.
void ZipWriter::add(const Entry& entry) {
    switch (entry.kind) {
    case Kind::File:
        beginFile(entry.name, entry.content.size(), entry.mode, entry.stored);
        append(entry.content.constData(), entry.content.size());
        return;
    case Kind::Special:
        specials_.append(entry);
        header({Kind::File, entry.name, {}, 0644, true}, 0);
        return;
    default:
        header(entry, 0);
    }
}

void ZipWriter::beginFile(const QString& name, qint64 size, int mode, bool stored) {
    header({Kind::File, name, {}, mode, stored}, size);
}

void ZipWriter::append(const char* data, qint64 length) {
    if (archive_write_data(archive_.get(), data, size_t(length)) != length)
        throw std::runtime_error(archive_error_string(archive_.get()));
}

void ZipWriter::header(const Entry& entry, qint64 size) {
    // Compression is set before every header so each entry gets its own choice, not the previous
    // entry's.
    struct archive* archive = archive_.get();
    if (entry.stored)
        archive_write_zip_set_compression_store(archive);
    else
        archive_write_zip_set_compression_deflate(archive);
    std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> header(
        archive_entry_new(), archive_entry_free);
#ifdef Q_OS_WIN
    archive_entry_copy_pathname_w(header.get(),
                                  reinterpret_cast<const wchar_t*>(entry.name.utf16()));
#else
    archive_entry_set_pathname_utf8(header.get(), entry.name.toUtf8().constData());
#endif
    archive_entry_set_mtime(header.get(), entryTime, 0);
    archive_entry_set_perm(header.get(), mode_t(entry.mode));
    switch (entry.kind) {
    case Kind::Folder:
        archive_entry_set_filetype(header.get(), AE_IFDIR);
        break;
    case Kind::Link:
        archive_entry_set_filetype(header.get(), AE_IFLNK);
        archive_entry_set_symlink_utf8(header.get(), entry.content.constData());
        break;
    default:
        archive_entry_set_filetype(header.get(), AE_IFREG);
        // Only regular files carry a size; append must then supply exactly that many bytes.
        archive_entry_set_size(header.get(), size);
    }
    if (archive_write_header(archive, header.get()) != ARCHIVE_OK) {
        const char* reason = archive_error_string(archive);
        throw std::runtime_error(reason ? reason : "the entry's header cannot be written");
    }
}

void ZipWriter::close() {
    if (!archive_)
        return;
    // The error text belongs to the archive, so it is copied before reset frees it; the reset also
    // makes a later call, as from the destructor, return at once.
    const int closed = archive_write_close(archive_.get());
    const std::string error =
        closed == ARCHIVE_OK ? std::string() : std::string(archive_error_string(archive_.get()));
    archive_.reset();
    if (closed != ARCHIVE_OK)
        throw std::runtime_error(error);
    if (specials_.isEmpty())
        return;
    // The unix mode of an entry lies in the upper half of its central directory record's
    // external attributes (made by "unix").
    QFile file(path_);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot reopen the archive");
    QByteArray bytes = file.readAll();
    // Each central directory record is found by its signature, the search going on four bytes past
    // the last match.
    for (qsizetype at = bytes.indexOf("PK\1\2"); at >= 0; at = bytes.indexOf("PK\1\2", at + 4)) {
        // The name follows the record's 46-byte fixed part; its length sits at offset 28.
        const QString name = QString::fromUtf8(bytes.mid(at + 46, little16(bytes, at + 28)));
        for (const Entry& special : std::as_const(specials_)) {
            if (special.name != name)
                continue;
            // The mode fills the upper 16 bits and the low half is kept: mode 020644 gives 0x21A4
            // above whatever libarchive wrote below.
            const quint32 attributes =
                quint32(special.mode) << 16 | (little32(bytes, at + 38) & 0xffff);
            for (int i = 0; i < 4; ++i)
                bytes[at + 38 + i] = char((attributes >> (8 * i)) & 0xff);
        }
    }
    file.seek(0);
    file.write(bytes);
}

namespace {
// Bitwise CRC-32; the mask 0u - (crc & 1) is all ones only when the low bit is set, so the
// polynomial is XORed in without a branch.
quint32 crc32Of(const QByteArray& data) {
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the lowest `bytes` bytes of value, least significant first; higher bits are dropped, so
// 0x12345 in two bytes gives 45 23.
void putLittleEndian(QByteArray& out, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}
} // namespace

// Builds the archive by hand so each name goes through as raw bytes with the chosen UTF-8 flag;
// every entry is stored, with no compression.
void ZipWriter::writeNamedBytes(const QString& path, const QList<NamedBytes>& files) {
    QByteArray data;
    QByteArray directory;
    for (const NamedBytes& file : files) {
        const auto offset = quint64(data.size());
        const auto size = quint64(file.content.size());
        // What both headers say alike: the version needed, the flags, stored, no time, the CRC,
        // the sizes and the name's length.
        const auto shared = [&](QByteArray& out) {
            putLittleEndian(out, 20, 2);
            putLittleEndian(out, file.utf8Flag ? 0x0800 : 0, 2);
            putLittleEndian(out, 0, 2);
            putLittleEndian(out, 0, 4);
            putLittleEndian(out, crc32Of(file.content), 4);
            putLittleEndian(out, size, 4);
            putLittleEndian(out, size, 4);
            putLittleEndian(out, quint64(file.name.size()), 2);
        };
        putLittleEndian(data, 0x04034b50, 4);
        shared(data);
        putLittleEndian(data, 0, 2); // extra
        data.append(file.name).append(file.content);
        // The central directory's entry, made on Windows (no unix mode).
        putLittleEndian(directory, 0x02014b50, 4);
        putLittleEndian(directory, 20, 2);
        shared(directory);
        // Extra, comment, disk, internal attributes (2 bytes each), external attributes, offset.
        putLittleEndian(directory, 0, 8);
        putLittleEndian(directory, 0, 4);
        putLittleEndian(directory, offset, 4);
        directory.append(file.name);
    }
    QByteArray end;
    putLittleEndian(end, 0x06054b50, 4);
    putLittleEndian(end, 0, 4); // this disk, the directory's disk
    putLittleEndian(end, quint64(files.size()), 2);
    putLittleEndian(end, quint64(files.size()), 2);
    putLittleEndian(end, quint64(directory.size()), 4);
    // The directory starts right where the data ends, so its offset is the data's size.
    putLittleEndian(end, quint64(data.size()), 4);
    putLittleEndian(end, 0, 2);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(data + directory + end) != data.size() + directory.size() + end.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}
