#pragma once

#include "seed_data.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// Builds the small ZIP archives the demo service hands out (with libarchive, in memory): a game
// package with its stand-in program at the top level, and a launcher release with its set-up
// program. The programs are POSIX shell scripts stored with mode 0755.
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

    static QByteArray gamePackage(const SeedData::Game& game, const QString& version);
    // The game's package with hostile entries besides: paths leaving the folder (relative,
    // absolute, with a drive letter, with backslashes), a symbolic link leaving it and one staying
    // inside, a hard link, a device, and harmless oddities ("./ok.txt", "a//b.txt").
    static QByteArray zipSlipPackage(const SeedData::Game& game, const QString& version);
    static QList<File> hostileFiles(const SeedData::Game& game);
    static QByteArray releaseArchive(const QString& version);
    // The files of a game package, for archives built elsewhere (the streamed large packages);
    // regular files only.
    static QList<File> gameFiles(const SeedData::Game& game, const QString& version);
    static QByteArray programScript(const QString& title, int exitCode);
    // Throws std::runtime_error with libarchive's message when writing fails.
    static QByteArray zip(const QList<File>& files);
};
