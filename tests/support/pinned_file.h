#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace TestSupport {
// Keeps a file from being removed while it lives, as a program holding it open does on Windows:
// there an open handle without shared deletion, elsewhere the immutable attribute (the tests may
// run as root, who ignores permissions), or a read-only folder for an ordinary user.
class PinnedFile {
public:
    explicit PinnedFile(QString path) : path_(std::move(path)) {
#ifdef Q_OS_WIN
        handle_.setFileName(path_);
        pinned_ = handle_.open(QIODevice::ReadOnly);
#else
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path_}) == 0) {
            how_ = How::Immutable;
        } else {
            const QString folder = QFileInfo(path_).absolutePath();
            folderPermissions_ = QFile::permissions(folder);
            if (QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner))
                how_ = How::ReadOnlyFolder;
        }
        // Root may still remove from a read-only folder.
        pinned_ = how_ == How::Immutable || (how_ == How::ReadOnlyFolder && ::geteuid() != 0);
#endif
    }
    ~PinnedFile() {
#ifndef Q_OS_WIN
        if (how_ == How::Immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
        else if (how_ == How::ReadOnlyFolder)
            QFile::setPermissions(QFileInfo(path_).absolutePath(), folderPermissions_);
#endif
    }
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    // False when this system offers no way to pin the file; the caller skips its test.
    bool isPinned() const {
        return pinned_;
    }

private:
    QString path_;
    bool pinned_ = false;
#ifdef Q_OS_WIN
    QFile handle_;
#else
    enum class How { None, Immutable, ReadOnlyFolder };
    How how_ = How::None;
    QFile::Permissions folderPermissions_;
#endif
};
} // namespace TestSupport
