#pragma once

#include <QRect>
#include <QString>

class QPainter;

namespace korvex {

// The rectangle of a page text given by its left, top, right and bottom edges; the right and
// bottom edges lie just outside it.
QRect TextRect(int left, int top, int right, int bottom);

// Draws the text on one line centred in the rectangle, cut short with an ellipsis at its end
// when it is too wide, in the painter's font and pen.
void DrawCentredLine(QPainter& painter, const QRect& rect, const QString& text);

} // namespace korvex
