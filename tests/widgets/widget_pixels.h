#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>

class QWidget;

namespace korvex::test {

// A font drawn without antialiasing, so that every pixel of a caption has exactly the pen
// colour and captions can be found by colour.
QFont SharpFont();

// What the widget paints, as an RGB32 image.
QImage GrabImage(QWidget& widget);

// The smallest rectangle holding every pixel of exactly this colour; null when there is none.
QRect BoundingBoxOf(const QImage& image, const QColor& colour);

// The number of pixels of exactly this colour inside the rectangle.
int CountPixels(const QImage& image, const QRect& area, const QColor& colour);

} // namespace korvex::test
