#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

struct archive;

// Writes ZIP archives with libarchive, entry by entry, for unpacking tests and benchmarks:
// files (deflated or stored, given whole or streamed), folders, links, and entries that claim
// another file type (devices, sockets), which libarchive will not write itself.
class ZipWriter {
public:
    enum class Kind { File, Folder, Link, Special };
    struct Entry {
        Kind kind = Kind::File;
        QString name;
        QByteArray content; // a file's content, or a link's target
        int mode = 0644;    // permission bits; for Special the whole mode with its file type
        bool stored = false;
    };
    static Entry file(QString name, QByteArray content, int mode = 0644);
    static Entry storedFile(QString name, QByteArray content, int mode = 0644);
    static Entry folder(QString name, int mode = 0755);
    static Entry link(QString name, QString target);
    static Entry special(QString name, int mode);

    // Writes `entries` to a new archive at `path`; throws std::runtime_error on failure.
    static void write(const QString& path, const QList<Entry>& entries);

    // A stored file whose name is written byte for byte, flagged as UTF-8 or not, as packing
    // tools that know no UTF-8 write them.
    struct NamedBytes {
        QByteArray name;
        bool utf8Flag = false;
        QByteArray content;
    };
    // Writes a new archive of such files at `path`; throws std::runtime_error on failure.
    static void writeNamedBytes(const QString& path, const QList<NamedBytes>& files);

    // Deflates at `level` (1 to 9): fast by default, for the large archives of tests.
    explicit ZipWriter(const QString& path, int level = 1);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void add(const Entry& entry);
    // A file of `size` bytes whose content follows through append().
    void beginFile(const QString& name, qint64 size, int mode, bool stored);
    void append(const char* data, qint64 length);
    // Finishes the archive; called by the destructor when not called before.
    void close();

private:
    void header(const Entry& entry, qint64 size);

    QString path_;
    std::unique_ptr<struct archive, int (*)(struct archive*)> archive_;
    // Special entries are written as empty files, their mode set in the central directory after.
    QList<Entry> specials_;
};

Q_DECLARE_METATYPE(ZipWriter::Entry)
