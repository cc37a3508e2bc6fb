/*
 * Helpers for widget tests that find painted content by exact colour: a fixed font drawn without
 * antialiasing, a grab of the widget as RGB32, and pixel scans that return the bounding box or the
 * count of one colour.
 */
#include "widget_pixels.h"

#include <QPixmap>
#include <QWidget>

namespace korvex::test {

QFont SharpFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QImage GrabImage(QWidget& widget)
{
    // RGB32 makes pixel() return opaque values, so they can be compared directly with
    // QColor::rgb().
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRect BoundingBoxOf(const QImage& image, const QColor& colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour.rgb()) {
                // The box starts null and grows by uniting with each matching pixel.
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

int CountPixels(const QImage& image, const QRect& area, const QColor& colour)
{
    int count = 0;
    // Clipping keeps pixel() inside the image; an area wholly outside it counts 0.
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            count += image.pixel(x, y) == colour.rgb() ? 1 : 0;
        }
    }
    return count;
}

} // namespace korvex::test
