/*
 * Draws a checkerboard-dotted outline along the edge pixels of a rectangle, collecting all dots
 * first and painting them in one drawPoints call.
 */
#include "widgets/focus_rect.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QRect>

namespace korvex {

void DrawFocusRect(QPainter& painter, const QRect& r, const QColor& colour)
{
    // Empty or inverted rectangles draw nothing.
    if (r.width() <= 0 || r.height() <= 0) {
        return;
    }
    QList<QPoint> dots;
    auto addDot = [&dots](int x, int y) {
        // Even coordinate sums only; a negative odd sum gives -1, so it is skipped as well. For r
        // at (0,0) sized 4x3 the dots are (0,0), (2,0), (0,2), (2,2) and (3,1).
        if ((x + y) % 2 == 0) {
            dots.append(QPoint(x, y));
        }
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        addDot(x, r.top());
        addDot(x, r.bottom());
    }
    // Starts and ends one row inside, as the corners were already added by the top and bottom
    // rows.
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        addDot(r.left(), y);
        addDot(r.right(), y);
    }
    painter.setPen(colour);
    painter.drawPoints(dots.constData(), static_cast<int>(dots.size()));
}

} // namespace korvex
