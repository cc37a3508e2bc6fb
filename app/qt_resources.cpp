/*
 * Converts images and texts from the language library into Qt types. Malformed or missing data
 * gives a null result.
 */
#include "app/qt_resources.h"

#include "core/global_data.h"

namespace korvex {
namespace {

QImage ToQImage(const platform::ResourceImage& image)
{
    // The pixel buffer must hold exactly width × height entries; anything else gives a null image
    // rather than a read past the buffer.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
        return {};
    }
    QImage result(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            // Pixels are stored row by row. In a 3 × 2 image, the pixel at x 1, y 1 is index 1 × 3
            // + 1 = 4.
            line[x] = image.pixels[static_cast<size_t>(y) * image.width + x];
        }
    }
    return result;
}

} // namespace

QString ResourceString(std::uint32_t id)
{
    return QString::fromStdString(LibraryText(id));
}

QImage ResourceBitmap(std::uint32_t id)
{
    const auto image = GlobalData().languageLibrary.Bitmap(id);
    return image ? ToQImage(*image) : QImage();
}

QIcon ResourceIcon(std::uint32_t id)
{
    const auto image = GlobalData().languageLibrary.Icon(id);
    // The icon is built from the same checked conversion, so a malformed image gives an empty
    // icon.
    return image ? QIcon(QPixmap::fromImage(ToQImage(*image))) : QIcon();
}

} // namespace korvex
