/*
 * Draws placeholder pictures and returns them as PNG bytes. png picks the canvas size from the
 * kind, fills it with transparency, and runs one of the painter functions with an antialiased
 * QPainter. It then encodes the image into a byte array. Every painter takes its colours from the
 * id through colourFor, and the game icon and logo take their white emblem from drawShape, so one
 * kind and id always give the same drawing. Each painter uses fixed pixel coordinates made for its
 * own canvas, so a size changed in png needs the matching painter changed as well.
 */
#include "icon_painter.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>

namespace {
// The hue moves 47 degrees per id and wraps at 360, and shift turns it further to give a second
// colour for the same id. For example, id 3 gives hue 141 with shift 0 and hue 261 with shift 120.
QColor colourFor(int id, int shift) {
    return QColor::fromHsv((id * 47 + shift) % 360, 170, 220);
}

// Makes 2 * points vertices that alternate between the outer radius (even i) and the inner radius
// (odd i). They start straight up at -π/2 and step π/points apart, so five points give ten
// vertices 36 degrees apart.
QPolygonF star(QPointF centre, qreal outer, qreal inner, int points) {
    QPolygonF polygon;
    for (int i = 0; i < points * 2; ++i) {
        const qreal angle = M_PI / points * i - M_PI / 2;
        const qreal radius = i % 2 ? inner : outer;
        polygon << centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
    }
    return polygon;
}

void drawShape(QPainter& painter, int id, QPointF centre, qreal radius) {
    // id % 4 chooses the emblem: 0 a circle, 1 a thin five-pointed star, 2 a triangle, 3 a fat
    // four-pointed star. A negative id gives a negative remainder, which falls into the default
    // case.
    switch (id % 4) {
    case 0:
        painter.drawEllipse(centre, radius, radius);
        break;
    case 1:
        painter.drawPolygon(star(centre, radius, radius * 0.45, 5));
        break;
    case 2:
        painter.drawPolygon(
            QPolygonF({centre + QPointF(0, -radius), centre + QPointF(radius * 0.9, radius * 0.7),
                       centre + QPointF(-radius * 0.9, radius * 0.7)}));
        break;
    default:
        painter.drawPolygon(star(centre, radius, radius * 0.7, 4));
        break;
    }
}

// Fills the 256x256 canvas with a rounded square whose diagonal gradient runs from a lighter to a
// darker shade of the id's hue. Two faint circles sit on top, and the white emblem is placed a
// little below the centre.
void paintGameIcon(QPainter& painter, int id) {
    QLinearGradient background(0, 0, 256, 256);
    background.setColorAt(0, colourFor(id, 0).lighter(120));
    background.setColorAt(1, colourFor(id, 0).darker(130));
    // With no pen, every fill below is drawn without an outline, because the pen setting stays on
    // the painter.
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(0, 0, 256, 256), 48, 48);
    // An alpha of 70 out of 255 keeps the two decorative circles faint against the gradient.
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.drawEllipse(QPointF(200, 60), 34, 34);
    painter.drawEllipse(QPointF(56, 204), 22, 22);
    painter.setBrush(Qt::white);
    drawShape(painter, id, QPointF(128, 132), 68);
}

// Draws a 160-high rounded bar centred vertically on the 512x256 canvas. Its gradient runs from
// the darkened base hue to the hue turned by 120. The emblem sits at the left and three bars on
// the right stand for lines of text.
void paintGameLogo(QPainter& painter, int id) {
    QLinearGradient background(0, 0, 512, 0);
    background.setColorAt(0, colourFor(id, 0).darker(150));
    background.setColorAt(1, colourFor(id, 120));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(8, 48, 496, 160), 80, 80);
    painter.setBrush(Qt::white);
    drawShape(painter, id, QPointF(96, 128), 52);
    // Each bar is 60 shorter than the one above it, and id % 3 takes another 20 off all three. For
    // id 5 the widths are 220, 160 and 100, at tops 88, 118 and 148.
    for (int i = 0; i < 3; ++i)
        painter.drawRoundedRect(QRectF(184, 88 + i * 30, 260 - i * 60 - (id % 3) * 20, 16), 8, 8);
}

// Draws a dark body with a lens in the id's hue turned by 200, a white highlight up and to the
// left of the lens centre, and a stem below the body.
void paintSensor(QPainter& painter, int id) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x37, 0x47, 0x4f));
    painter.drawRoundedRect(QRectF(12, 36, 104, 56), 18, 18);
    painter.setBrush(colourFor(id, 200));
    painter.drawEllipse(QPointF(64, 64), 20, 20);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(58, 58), 6, 6);
    painter.setBrush(QColor(0x37, 0x47, 0x4f));
    painter.drawRect(QRectF(52, 92, 24, 20));
}

// The two icons of a move point opposite ways, so their alternation reads as motion.
void paintMove(QPainter& painter, int id, bool second) {
    // Moving the origin to the centre of the 128 canvas makes the rotation turn the arrow about
    // the middle.
    painter.translate(64, 64);
    // The angle is 45 degrees plus 30 per step of id % 4, and the second icon adds 180. For id 6
    // that is 105 degrees, and 285 for the second icon.
    painter.rotate(second ? 45 + (id % 4) * 30 + 180 : 45 + (id % 4) * 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourFor(id, second ? 60 : 0));
    // Before rotation the arrow points along +x: the shaft runs from x -44 to 8, and the head
    // reaches its tip at 48.
    QPainterPath arrow;
    arrow.moveTo(-44, -12);
    arrow.lineTo(8, -12);
    arrow.lineTo(8, -32);
    arrow.lineTo(48, 0);
    arrow.lineTo(8, 32);
    arrow.lineTo(8, 12);
    arrow.lineTo(-44, 12);
    arrow.closeSubpath();
    painter.drawPath(arrow);
}

void paintBodyPart(QPainter& painter, int id) {
    // A figure with the body part marked: shoulder, elbow, wrist, fingers, trunk, hip, knee, ankle.
    static const std::array<QPointF, 8> spots = {QPointF(48, 42),  QPointF(34, 62), QPointF(26, 80),
                                                 QPointF(22, 92),  QPointF(64, 60), QPointF(56, 82),
                                                 QPointF(54, 102), QPointF(52, 120)};
    QPen line(QColor(0x60, 0x7d, 0x8b), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(64, 34), QPointF(64, 80)); // spine
    painter.drawPolyline(QPolygonF({QPointF(48, 42), QPointF(34, 62), QPointF(24, 84)}));
    painter.drawPolyline(QPolygonF({QPointF(80, 42), QPointF(94, 62), QPointF(104, 84)}));
    painter.drawLine(QPointF(48, 42), QPointF(80, 42)); // shoulders
    painter.drawPolyline(QPolygonF({QPointF(64, 80), QPointF(54, 102), QPointF(52, 122)}));
    painter.drawPolyline(QPolygonF({QPointF(64, 80), QPointF(74, 102), QPointF(76, 122)}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x60, 0x7d, 0x8b));
    painter.drawEllipse(QPointF(64, 18), 12, 12);
    painter.setBrush(colourFor(id, 330));
    // Id 1 marks spots[0] and id 8 marks spots[7], while id 9 wraps back to spots[0]. Adding 8
    // makes id 0 land on index 7 instead of -1.
    painter.drawEllipse(spots[size_t((id - 1 + 8) % 8)], 11, 11);
}
} // namespace

QByteArray IconPainter::png(Kind kind, int id) {
    const QSize size = kind == Kind::GameIcon   ? QSize(256, 256)
                       : kind == Kind::GameLogo ? QSize(512, 256)
                                                : QSize(128, 128);
    // The premultiplied ARGB format is the one QPainter draws on most directly.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is what makes the area the painters
    // leave untouched transparent.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that its destructor ends painting before the image
        // is saved below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        switch (kind) {
        case Kind::GameIcon:
            paintGameIcon(painter, id);
            break;
        case Kind::GameLogo:
            paintGameLogo(painter, id);
            break;
        case Kind::Sensor:
            paintSensor(painter, id);
            break;
        case Kind::MoveA:
            paintMove(painter, id, false);
            break;
        case Kind::MoveB:
            paintMove(painter, id, true);
            break;
        case Kind::BodyPart:
            paintBodyPart(painter, id);
            break;
        }
    }
    // The QBuffer writes straight into bytes, so once save returns, the encoded PNG is in the
    // array that is returned.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
