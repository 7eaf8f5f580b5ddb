#include "support/asset_images.h"

#include "support/app_paths.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {
QString entryKey(const QString& relativePath, int width) {
    return relativePath + u'@' + QString::number(width);
}

QHash<QString, QFuture<QImage>>& pending() {
    static QHash<QString, QFuture<QImage>> futures;
    return futures;
}

// Qt's image plugin loader is made by the first reader that looks for a decoder, and belongs to
// the thread of that reader. Made on a worker thread, it kept the launcher from ending on
// Windows (it is destroyed as the process ends, after that thread): a reader of nothing makes
// it here, on the UI thread, first. It lists the plugins without loading any.
void makePluginLoaderHere() {
    static const bool made = [] {
        QBuffer nothing;
        QImageReader reader(&nothing, "png");
        reader.setAutoDetectImageFormat(false);
        return reader.canRead();
    }();
    Q_UNUSED(made);
}
} // namespace

QImage AssetImages::decode(const QString& filePath, int width) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file, QFileInfo(filePath).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull() || width <= 0 || image.width() == width)
        return image;
    return image.scaledToWidth(width, Qt::SmoothTransformation);
}

void AssetImages::preload(const QString& relativePath, int width) {
    const QString key = entryKey(relativePath, width);
    if (pending().contains(key))
        return;
    makePluginLoaderHere();
    pending().insert(key,
                     QtConcurrent::run(&AssetImages::decode, AppPaths::asset(relativePath), width));
}

QImage AssetImages::take(const QString& relativePath, int width) {
    const auto found = pending().find(entryKey(relativePath, width));
    if (found == pending().end())
        return decode(AppPaths::asset(relativePath), width);
    QFuture<QImage> future = *found;
    pending().erase(found);
    return future.result();
}
