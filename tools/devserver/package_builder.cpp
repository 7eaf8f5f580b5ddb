/*
 * Builds ZIP archives in memory with libarchive and puts together the file lists each kind of
 * package needs. gamePackage, zipSlipPackage and releaseArchive each make a list of File values,
 * using gameFiles, hostileFiles and programScript, and pass it to zip. zip streams libarchive's
 * output into a QByteArray through appendToBuffer. After closing the archive it patches the
 * central directory so that device entries carry a character-device mode. Every entry gets the
 * fixed packageTime as its modification time. Failures from libarchive or from the patching step
 * are thrown as std::runtime_error.
 */
#include "package_builder.h"

#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {
// 2024-01-01 00:00 UTC: fixed, so the same package is the same bytes in every run.
constexpr time_t packageTime = 1704067200;

// The write callback appends the whole block and reports its full length as written. libarchive
// would treat a shorter count as a failed write.
la_ssize_t appendToBuffer(struct archive*, void* buffer, const void* data, size_t length) {
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), qsizetype(length));
    return la_ssize_t(length);
}

// ARCHIVE_OK and ARCHIVE_WARN pass. Only the lower codes, ARCHIVE_FAILED and ARCHIVE_FATAL, throw,
// carrying libarchive's message.
void check(struct archive* archive, int status) {
    if (status < ARCHIVE_WARN)
        throw std::runtime_error(std::string("zip: ") + archive_error_string(archive));
}

// Sets the unix mode (file type included) of the central directory entry called `name`, which is
// what a reader of a seekable archive takes for the entry's type.
void setCentralMode(QByteArray& zip, const QByteArray& name, quint32 mode) {
    // Searches for the end-of-central-directory signature from the back, because that record
    // closes the archive. Its fixed part is 22 bytes, so a shorter tail cannot hold it.
    const qsizetype end = zip.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (end < 0 || end + 22 > zip.size())
        throw std::runtime_error("zip: no end of central directory");
    // In that record, the total number of entries is at offset 10 and the start of the central
    // directory is at offset 16, both little-endian.
    const quint16 count = qFromLittleEndian<quint16>(zip.constData() + end + 10);
    qsizetype at = qsizetype(qFromLittleEndian<quint32>(zip.constData() + end + 16));
    // Each central directory header has 46 fixed bytes, with the name length at 28, the extra
    // length at 30 and the comment length at 32, and the name follows at 46. The loop stops if a
    // header would run past the data.
    for (quint16 i = 0; i < count && at + 46 <= zip.size(); ++i) {
        const quint16 nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        const quint16 extraLength = qFromLittleEndian<quint16>(zip.constData() + at + 30);
        const quint16 commentLength = qFromLittleEndian<quint16>(zip.constData() + at + 32);
        if (zip.mid(at + 46, nameLength) == name) {
            // The external attributes at offset 38 keep the unix mode in their upper 16 bits, so a
            // mode of AE_IFCHR | 0644 is stored shifted left by 16.
            qToLittleEndian<quint32>(mode << 16, zip.data() + at + 38);
            return;
        }
        // Moves on to the next header, past the fixed part, the name, the extra field and the
        // comment.
        at += 46 + nameLength + extraLength + commentLength;
    }
    throw std::runtime_error("zip: no central directory entry " + name.toStdString());
}
} // namespace

// In the script text, %1 becomes the title, %2 the exit code and %3 the arguments file. ": >"
// empties that file before each run so arguments from an earlier run do not remain. The sleep
// length comes from an environment variable and is 0 when it is unset.
QByteArray PackageBuilder::programScript(const QString& title, int exitCode) {
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "# %1: a stand-in that writes its arguments beside itself,\n"
                       "# one per line, and ends with exit code %2.\n"
                       "here=$(dirname \"$0\")\n"
                       ": > \"$here/%3\"\n"
                       "for argument in \"$@\"; do\n"
                       "    printf '%s\\n' \"$argument\" >> \"$here/%3\"\n"
                       "done\n"
                       "sleep \"${TOVALIN_DEMO_GAME_SECONDS:-0}\"\n"
                       "exit %2\n");
    QString oneLine = title;
    // The title is placed inside a shell comment line, and a newline in it would start a new line
    // that the shell runs.
    oneLine.replace(u'\n', u' ');
    return script.arg(oneLine, QString::number(exitCode), argumentsFileName()).toUtf8();
}

QList<PackageBuilder::File> PackageBuilder::gameFiles(const SeedData::Game& game,
                                                      const QString& version,
                                                      const QByteArray& windowsGame) {
    QList<File> files;
    const QString program = game.programPath();
    // There are three cases. With no program path, no program is written. With a path but no
    // Windows bytes, the shell script is used. With Windows bytes, the program is written along
    // with an exit-code file beside it.
    if (!program.isEmpty() && windowsGame.isEmpty()) {
        files.append({program, programScript(game.name + u' ' + version, game.exitCode), 0755});
    } else if (!program.isEmpty()) {
        // A Windows program cannot carry its exit code in its text as the script does.
        files.append({program, windowsGame, 0755});
        // The folder keeps its trailing slash. For a program at the top level, lastIndexOf gives
        // -1 and the folder is empty.
        const QString folder = program.left(program.lastIndexOf(u'/') + 1);
        files.append({folder + exitCodeFileName(), QByteArray::number(game.exitCode) + '\n'});
    }
    // The crash handler is always written at the top level, whatever folder the program is in.
    if (game.crashHandler || game.layout == SeedData::Game::Layout::CrashHandlerOnly)
        files.append({QStringLiteral("UnityCrashHandler64.exe"),
                      programScript(QStringLiteral("crash handler"), 0), 0755});
    const QString info = QStringLiteral("id=%1\nname=%2\nversion=%3\n")
                             .arg(QString::number(game.id), game.name, version);
    // The info file with id, name and version is added in every case, even when the game has no
    // program.
    files.append({game.name + QStringLiteral("_Data/app.info"), info.toUtf8(), 0644});
    return files;
}

QByteArray PackageBuilder::gamePackage(const SeedData::Game& game, const QString& version,
                                       const QByteArray& windowsGame) {
    return zip(gameFiles(game, version, windowsGame));
}

// Entries without an explicit mode or type are regular files with mode 0644. The hard link and the
// inside link point at the info file that gameFiles adds earlier in zipSlipPackage's list.
QList<PackageBuilder::File> PackageBuilder::hostileFiles(const SeedData::Game& game) {
    using Type = File::Type;
    const QByteArray escaped = "written outside the game's folder\n";
    const QString info = game.name + QStringLiteral("_Data/app.info");
    QList<File> files;
    files.append({QStringLiteral("../escape.txt"), escaped});
    files.append({QStringLiteral("sub/../../escape2.txt"), escaped});
    files.append({QStringLiteral("/tmp/tovalin-escape.txt"), escaped});
    files.append({QStringLiteral("C:\\escape.txt"), escaped});
    files.append({QStringLiteral("..\\escape3.txt"), escaped});
    files.append(
        {QStringLiteral("link"), {}, 0777, Type::Symlink, QStringLiteral("../../outside")});
    files.append({QStringLiteral("inside-link"), {}, 0777, Type::Symlink, info});
    files.append({QStringLiteral("hardlink.txt"), {}, 0644, Type::HardLink, info});
    files.append({QStringLiteral("device"), {}, 0644, Type::CharacterDevice, {}});
    files.append({QStringLiteral("./ok.txt"), "harmless\n"});
    files.append({QStringLiteral("a//b.txt"), "harmless\n"});
    return files;
}

QByteArray PackageBuilder::zipSlipPackage(const SeedData::Game& game, const QString& version,
                                          const QByteArray& windowsGame) {
    // The game's own files come first, so the link targets already exist when the hostile entries
    // follow.
    return zip(gameFiles(game, version, windowsGame) + hostileFiles(game));
}

QByteArray PackageBuilder::releaseArchive(const QString& version,
                                          const std::optional<File>& installer) {
    QList<File> files;
    // The installer File is stored exactly as given, with its own name, content and mode.
    if (installer)
        files.append(*installer);
    else
        files.append({QStringLiteral("TovalinBaseSetup.exe"),
                      programScript(QStringLiteral("launcher set-up ") + version, 0), 0755});
    files.append({QStringLiteral("README.txt"),
                  QStringLiteral("Launcher release %1 (demo).\n").arg(version).toUtf8(), 0644});
    return zip(files);
}

QByteArray PackageBuilder::zip(const QList<File>& files) {
    QByteArray out;
    std::unique_ptr<struct archive, decltype(&archive_write_free)> archive(archive_write_new(),
                                                                           archive_write_free);
    check(archive.get(), archive_write_set_format_zip(archive.get()));
    // A block size of 0 makes libarchive hand over its output without padding it to whole blocks.
    check(archive.get(), archive_write_set_bytes_per_block(archive.get(), 0));
    // &out is the client data that libarchive passes back to appendToBuffer with every write.
    check(archive.get(), archive_write_open(archive.get(), &out, nullptr, appendToBuffer, nullptr));
    QList<std::pair<QByteArray, int>> devices;
    for (const File& file : files) {
        std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), archive_entry_free);
        const QByteArray name = file.name.toUtf8();
        const QByteArray target = file.linkTarget.toUtf8();
        const bool regular = file.type == File::Type::Regular;
        archive_entry_set_pathname_utf8(entry.get(), name.constData());
        // Only symbolic links get AE_IFLNK. Hard links and devices are written with the regular
        // file type.
        archive_entry_set_filetype(entry.get(),
                                   file.type == File::Type::Symlink ? AE_IFLNK : AE_IFREG);
        if (file.type == File::Type::Symlink)
            archive_entry_set_symlink_utf8(entry.get(), target.constData());
        if (file.type == File::Type::HardLink)
            archive_entry_set_hardlink_utf8(entry.get(), target.constData());
        if (file.type == File::Type::CharacterDevice)
            devices.append({name, file.mode});
        archive_entry_set_perm(entry.get(), mode_t(file.mode));
        // Entries that are not regular files get size 0 and no data is written for them.
        archive_entry_set_size(entry.get(), regular ? file.content.size() : 0);
        archive_entry_set_mtime(entry.get(), packageTime, 0);
        check(archive.get(), archive_write_header(archive.get(), entry.get()));
        // A short write is turned into a fatal status, so check throws with libarchive's message.
        if (regular && archive_write_data(archive.get(), file.content.constData(),
                                          size_t(file.content.size())) != file.content.size())
            check(archive.get(), ARCHIVE_FATAL);
    }
    check(archive.get(), archive_write_close(archive.get()));
    for (const auto& [name, mode] : devices)
        setCentralMode(out, name, quint32(AE_IFCHR) | quint32(mode));
    return out;
}
