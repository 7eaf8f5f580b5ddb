/*
 * Grabs what the screen holds for a window and a fresh render of it, then compares them pixel by
 * pixel in strips along a panel's left, right and bottom edges. tracesAfterScrolling scrolls a
 * view down to its end and back up, letting the window paint after each step, and checks the
 * strips after each way.
 */
#include "support/paint_check.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {
// Alpha is ignored; each colour channel may differ by up to 12 before a pixel counts as a trace.
bool close(QRgb a, QRgb b) {
    // Anti-aliasing may round differently between the two paths; a trace is a different colour.
    constexpr int kTolerance = 12;
    return std::abs(qRed(a) - qRed(b)) <= kTolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}
} // namespace

namespace TestSupport {

QStringList edgeTraces(QWidget* window, const QRect& panel, int band, int limit) {
    const QImage shown = window->screen()
                             ->grabWindow(window->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList traces;
    // When the sizes differ, pixels cannot be paired, so one trace reports both sizes and nothing
    // is compared.
    if (shown.size() != painted.size()) {
        traces << QStringLiteral("shown %1x%2, painted %3x%4")
                      .arg(shown.width())
                      .arg(shown.height())
                      .arg(painted.width())
                      .arg(painted.height());
        return traces;
    }
    const QRect bounds = shown.rect();
    // For a panel spanning x 100..299 with band 16, the left strip covers x 98..115 and the right
    // strip x 284..301; the bottom strip likewise reaches 2 pixels past the panel's bottom edge.
    const QRect left(panel.left() - 2, panel.top(), band + 2, panel.height());
    const QRect right(panel.right() - band + 1, panel.top(), band + 2, panel.height());
    const QRect bottom(panel.left(), panel.bottom() - band + 1, panel.width(), band + 2);
    for (const QRect& strip : {left, right, bottom}) {
        // Clipping to the image keeps pixel() from reading outside it when a strip reaches past
        // the window.
        const QRect area = strip & bounds;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = painted.pixel(x, y);
                if (close(a, b))
                    continue;
                traces << QStringLiteral("%1,%2 shown %3, painted %4")
                              .arg(x)
                              .arg(y)
                              .arg(QColor(a).name(), QColor(b).name());
                // The search stops once `limit` traces are collected, even partway through a
                // strip.
                if (traces.size() >= limit)
                    return traces;
            }
        }
    }
    return traces;
}

void flushPaints() {
    for (int i = 0; i < 3; ++i) {
        // Update requests are delivered and the queue drained three times, so repaints posted
        // while painting are handled too.
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QApplication::processEvents();
    }
}

QStringList tracesAfterScrolling(QWidget* window, QAbstractScrollArea* scrolling,
                                 const QRect& panel) {
    flushPaints();
    QScrollBar* bar = scrolling->verticalScrollBar();
    // A single explanatory entry means an empty result always comes from a search that was
    // actually made.
    if (bar->maximum() <= 0)
        return {QStringLiteral("nothing to scroll")};
    // Traces present before any scrolling are returned at once and are not attributed to
    // scrolling.
    QStringList traces = edgeTraces(window, panel);
    if (!traces.isEmpty())
        return traces;
    // Each step is three single steps, at least one pixel: a single step of 20 scrolls 60 pixels.
    const int step = std::max(1, bar->singleStep() * 3);
    for (const int direction : {1, -1}) {
        // setValue clamps to the bar's range, so these loops end exactly at the maximum and at 0.
        while (direction > 0 ? bar->value() < bar->maximum() : bar->value() > 0) {
            bar->setValue(bar->value() + direction * step);
            flushPaints();
        }
        traces = edgeTraces(window, panel);
        if (!traces.isEmpty())
            break;
    }
    return traces;
}

} // namespace TestSupport
