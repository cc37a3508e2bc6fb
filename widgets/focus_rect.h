#pragma once

class QColor;
class QPainter;
class QRect;

namespace korvex {

// Draws the dotted outline that marks the control with the keyboard focus: every other
// pixel, on a checkerboard so that the dots of adjacent sides line up.
void DrawFocusRect(QPainter& painter, const QRect& r, const QColor& colour);

} // namespace korvex
