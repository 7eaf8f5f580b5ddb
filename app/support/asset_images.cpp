#include "support/asset_images.h"

#include "support/app_paths.h"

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
