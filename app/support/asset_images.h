#pragma once

#include <QImage>
#include <QString>

// Pictures of the assets folder, decoded on the thread pool. The start-up asks for the pictures
// of its first screens before it builds them, so that the UI thread does not wait for the PNG
// decoder while the window is still to come; a screen takes its picture when it needs it.
// Reading goes straight to the decoder the file name's suffix names: Qt's automatic format
// detection would load every image plugin first, to ask each whether it reads PNG.
// Called on the UI thread.
namespace AssetImages {

// Starts decoding the picture at `relativePath` under the assets folder, scaled smoothly to
// `width` pixels when `width` is positive. Nothing when it was asked for already.
void preload(const QString& relativePath, int width = 0);

// The picture, a null image when it cannot be read: what `preload` decoded (waiting for it if
// it is still being decoded), else decoded now.
QImage take(const QString& relativePath, int width = 0);

// Decodes `filePath` on the calling thread, as `take` does.
QImage decode(const QString& filePath, int width = 0);

} // namespace AssetImages
