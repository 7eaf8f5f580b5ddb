#pragma once

#include <QByteArray>

// Draws the demo service's pictures as PNG: simple shapes in a colour derived from the id, so
// every game and criterion is told apart at a glance. Safe to call from any thread.
class IconPainter {
public:
    enum class Kind { GameIcon, GameLogo, Sensor, MoveA, MoveB, BodyPart };

    static QByteArray png(Kind kind, int id);
};
