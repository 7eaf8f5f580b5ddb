// Draws the launcher's own artwork: the logo, the picture of a user without one, and the window
// icon (an .ico for Windows, PNGs for Linux desktops). Run by hand after a change; the outputs are
// committed under assets/ and host/resources/.
//   cmake --build build --target tovalin_artwork && build/tools/artwork/tovalin_artwork <repo root>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {
const QColor kTeal(0x12, 0x9c, 0x9a);
const QColor kDeepTeal(0x0b, 0x5e, 0x73);

void drawMark(QPainter& painter, const QRectF& box) {
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, kTeal);
    gradient.setColorAt(1, kDeepTeal);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(box, box.width() * 0.22, box.height() * 0.22);

    // A stylised figure stretching upwards: head and two raised arms over a body.
    const double u = box.width() / 10.0;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(box.center().x(), box.top() + 2.6 * u), 1.05 * u, 1.05 * u);
    QPen pen(Qt::white, 1.1 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath arms;
    arms.moveTo(box.left() + 2.2 * u, box.top() + 2.4 * u);
    arms.quadTo(box.center().x(), box.top() + 6.0 * u, box.right() - 2.2 * u, box.top() + 2.4 * u);
    painter.drawPath(arms);
    painter.drawLine(QPointF(box.center().x(), box.top() + 4.6 * u),
                     QPointF(box.center().x(), box.bottom() - 1.8 * u));
}

QImage logo() {
    QImage image(720, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawMark(painter, QRectF(8, 8, 144, 144));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(84);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(kDeepTeal);
    painter.drawText(QRectF(176, 0, 380, 160), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Tovalin"));
    font.setPixelSize(52);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(kTeal);
    painter.drawText(QRectF(540, 12, 180, 160), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("BASE"));
    return image;
}

QImage noUser() {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd9, 0xdf, 0xe3));
    painter.drawEllipse(QRectF(0, 0, 256, 256));
    painter.setBrush(QColor(0x8a, 0x97, 0xa0));
    painter.drawEllipse(QPointF(128, 100), 46, 46);
    QPainterPath body;
    body.addEllipse(QRectF(48, 160, 160, 150));
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 256, 256));
    painter.drawPath(body.intersected(circle));
    return image;
}

// The window icon at `size` pixels square: the mark with a margin of one pixel in 48.
QImage windowIcon(int size = 48) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double margin = size / 48.0;
    drawMark(painter, QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
    return image;
}

// An .ico with one 48 x 48 PNG image.
QByteArray icoFrom(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray ico;
    auto put16 = [&ico](quint16 v) { ico.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xffff));
        put16(quint16(v >> 16));
    };
    put16(0);
    put16(1);
    put16(1);
    ico.append(char(48)).append(char(48)).append(char(0)).append(char(0));
    put16(1);
    put16(32);
    put32(quint32(png.size()));
    put32(6 + 16);
    return ico + png;
}

bool save(const QImage& image, const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path, "PNG");
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    bool ok = save(logo(), root + QStringLiteral("/assets/images/logo.png"));
    ok = save(noUser(), root + QStringLiteral("/assets/images/icon_no_user.png")) && ok;
    QFile ico(root + QStringLiteral("/host/resources/tovalin_base.ico"));
    ok = ico.open(QIODevice::WriteOnly) && ico.write(icoFrom(windowIcon())) > 0 && ok;
    // The same icon for Linux desktops, installed into the hicolor theme.
    for (const int size : {48, 256}) {
        const QString name = QString::number(size) + u'x' + QString::number(size);
        ok = save(windowIcon(size),
                  root + u"/host/resources/hicolor/" + name + u"/apps/tovalin_base.png") &&
             ok;
    }
    if (!ok)
        std::fputs("could not write the artwork\n", stderr);
    return ok ? 0 : 1;
}
