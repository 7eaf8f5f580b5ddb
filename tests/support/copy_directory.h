#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace TestSupport {
// Copies the folder `from` with everything below it (hidden files too) to `to`.
inline void copyDirectory(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const auto entries =
        QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir())
            copyDirectory(entry.filePath(), target);
        else
            QFile::copy(entry.filePath(), target);
    }
}
} // namespace TestSupport
