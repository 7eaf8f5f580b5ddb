#pragma once

#include "seed_data.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Builds the small ZIP archives the demo service hands out (with libarchive, in memory): a game
// package with its stand-in program at the top level, and a launcher release with its set-up
// program. The programs are POSIX shell scripts stored with mode 0755, unless a Windows program
// stands in for the game (`windowsGame`) or an installer file for the set-up program.
class PackageBuilder {
public:
    struct File {
        // A hard link has no place in ZIP: libarchive stores it as an empty regular file. A device
        // has none either; it is written as an empty file whose central directory entry carries
        // the device's mode, as a hostile archive would.
        enum class Type { Regular, Symlink, HardLink, CharacterDevice };

        File() = default;
        File(QString name, QByteArray content, int mode = 0644, Type type = Type::Regular,
             QString linkTarget = {})
            : name(std::move(name)), content(std::move(content)), mode(mode), type(type),
              linkTarget(std::move(linkTarget)) {}

        QString name;
        QByteArray content;
        int mode = 0644;
        Type type = Type::Regular;
        QString linkTarget; // symbolic and hard links
    };

    // The file beside the program that receives its arguments, one per line.
    static QString argumentsFileName() { return QStringLiteral("arguments.txt"); }
    // The file beside a Windows stand-in program that holds the exit code it ends with.
    static QString exitCodeFileName() { return QStringLiteral("exit_code.txt"); }

    // With `windowsGame` (the bytes of a Windows program that reads its exit code from
    // exit_code.txt beside itself), that program replaces the script and the file holds the
    // game's exit code.
    static QByteArray gamePackage(const SeedData::Game& game, const QString& version,
                                  const QByteArray& windowsGame = {});
    // The game's package with hostile entries besides: paths leaving the folder (relative,
    // absolute, with a drive letter, with backslashes), a symbolic link leaving it and one staying
    // inside, a hard link, a device, and harmless oddities ("./ok.txt", "a//b.txt").
    static QByteArray zipSlipPackage(const SeedData::Game& game, const QString& version,
                                     const QByteArray& windowsGame = {});
    static QList<File> hostileFiles(const SeedData::Game& game);
    // The set-up script "TovalinBaseSetup.exe", or `installer` (an .msi, say) under its own name;
    // and a README.txt.
    static QByteArray releaseArchive(const QString& version,
                                     const std::optional<File>& installer = std::nullopt);
    // The files of a game package, for archives built elsewhere (the streamed large packages);
    // regular files only.
    static QList<File> gameFiles(const SeedData::Game& game, const QString& version,
                                 const QByteArray& windowsGame = {});
    static QByteArray programScript(const QString& title, int exitCode);
    // Throws std::runtime_error with libarchive's message when writing fails.
    static QByteArray zip(const QList<File>& files);
};
