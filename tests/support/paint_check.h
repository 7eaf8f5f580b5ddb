#pragma once

#include <QRect>
#include <QStringList>

class QAbstractScrollArea;
class QWidget;

// Scrolling copies what the window already shows instead of painting it again; a widget that
// scrolls pixels it does not own leaves traces there until the next full repaint. These helpers
// compare what the window shows now (its backing store) with a fresh render of it.
namespace TestSupport {
// The pixels of the bands `band` pixels wide along the left, right and bottom edges of `panel`
// (window coordinates), corners included, that differ between what `window` shows and a fresh
// render, each as "x,y shown #rrggbb, painted #rrggbb"; at most `limit` of them.
QStringList edgeTraces(QWidget* window, const QRect& panel, int band = 16, int limit = 8);

// Lets every window paint what is pending, as the event loop does between two wheel steps.
void flushPaints();

// Scrolls `scrolling` in wheel-sized steps to its end and back to the top, letting the window paint
// after each step; returns the traces found along `panel`'s edges after either way (see
// edgeTraces), or why it could not scroll.
QStringList tracesAfterScrolling(QWidget* window, QAbstractScrollArea* scrolling,
                                 const QRect& panel);
} // namespace TestSupport
