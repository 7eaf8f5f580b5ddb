#pragma once

#include "seed_data.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Builds the small ZIP archives the demo service hands out (with libarchive, in memory): a game
// package with its stand-in program at the top level, and a launcher release with its set-up
// program. The programs are POSIX shell scripts stored with mode 0755.
class PackageBuilder {
public:
    struct File {
        QString name;
        QByteArray content;
        int mode = 0644;
    };

    // The file beside the program that receives its arguments, one per line.
    static QString argumentsFileName() { return QStringLiteral("arguments.txt"); }

    static QByteArray gamePackage(const SeedData::Game& game, const QString& version);
    static QByteArray releaseArchive(const QString& version);
    // The files of a game package, for archives built elsewhere (the streamed large packages).
    static QList<File> gameFiles(const SeedData::Game& game, const QString& version);
    static QByteArray programScript(const QString& title, int exitCode);
    // Throws std::runtime_error with libarchive's message when writing fails.
    static QByteArray zip(const QList<File>& files);
};
