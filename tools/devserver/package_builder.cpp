#include "package_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace {
// 2024-01-01 00:00 UTC: fixed, so the same package is the same bytes in every run.
constexpr time_t packageTime = 1704067200;

la_ssize_t appendToBuffer(struct archive*, void* buffer, const void* data, size_t length) {
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), qsizetype(length));
    return la_ssize_t(length);
}

void check(struct archive* archive, int status) {
    if (status < ARCHIVE_WARN)
        throw std::runtime_error(std::string("zip: ") + archive_error_string(archive));
}
} // namespace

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
    oneLine.replace(u'\n', u' ');
    return script.arg(oneLine, QString::number(exitCode), argumentsFileName()).toUtf8();
}

QList<PackageBuilder::File> PackageBuilder::gameFiles(const SeedData::Game& game,
                                                      const QString& version) {
    QList<File> files;
    files.append(
        {game.executableName(), programScript(game.name + u' ' + version, game.exitCode), 0755});
    if (game.crashHandler)
        files.append({QStringLiteral("UnityCrashHandler64.exe"),
                      programScript(QStringLiteral("crash handler"), 0), 0755});
    const QString info = QStringLiteral("id=%1\nname=%2\nversion=%3\n")
                             .arg(QString::number(game.id), game.name, version);
    files.append({game.name + QStringLiteral("_Data/app.info"), info.toUtf8(), 0644});
    return files;
}

QByteArray PackageBuilder::gamePackage(const SeedData::Game& game, const QString& version) {
    return zip(gameFiles(game, version));
}

QByteArray PackageBuilder::releaseArchive(const QString& version) {
    QList<File> files;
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
    check(archive.get(), archive_write_set_bytes_per_block(archive.get(), 0));
    check(archive.get(), archive_write_open(archive.get(), &out, nullptr, appendToBuffer, nullptr));
    for (const File& file : files) {
        std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), archive_entry_free);
        const QByteArray name = file.name.toUtf8();
        archive_entry_set_pathname_utf8(entry.get(), name.constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), mode_t(file.mode));
        archive_entry_set_size(entry.get(), file.content.size());
        archive_entry_set_mtime(entry.get(), packageTime, 0);
        check(archive.get(), archive_write_header(archive.get(), entry.get()));
        if (archive_write_data(archive.get(), file.content.constData(),
                               size_t(file.content.size())) != file.content.size())
            check(archive.get(), ARCHIVE_FATAL);
    }
    check(archive.get(), archive_write_close(archive.get()));
    return out;
}
