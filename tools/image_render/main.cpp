// korvex-image-render: renders the SVG sources of the language libraries' images into the
// files the library builder embeds: a 24-bit ".bmp" for a bitmap, or an ".ico" with 32-bit
// images (with alpha and AND mask) and, for sizes of 256 pixels, PNG images. It also renders
// a ".png" with the SVG's transparency kept, for the desktop's icon theme.

#include <QBuffer>
#include <QColor>
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "little_endian.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using korvex::tools::PutU16;
using korvex::tools::PutU32;

// main loads the SVG and picks the output from the file's extension. For ".ico" it calls IconFile,
// which renders each size over a transparent background and encodes sizes of 256 as PNG and
// smaller ones with IconBitmapImage. Any other name gets one Render at --size, encoded by PngImage
// for ".png" and by BitmapFile otherwise. WriteAll then writes the bytes. PutInfoHeader appends
// the 40-byte info header shared by BitmapFile and IconBitmapImage: its own size, width, height,
// one plane, bit count, no compression, pixel data size, resolution, and zero palette counts.
void PutInfoHeader(Bytes& out, int width, int height, int bitCount, std::uint32_t imageSize)
{
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint32_t>(bitCount));
    PutU32(out, 0); // uncompressed
    PutU32(out, imageSize);
    PutU32(out, 2835); // 72 dpi
    PutU32(out, 2835);
    PutU32(out, 0);
    PutU32(out, 0);
}

QImage Render(QSvgRenderer& svg, QSize size, const QColor& background)
{
    // The background is filled first, so every pixel the SVG leaves uncovered keeps that colour,
    // which is transparent for icons.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The drawing is fitted into the whole target rectangle, whatever the SVG's own size.
    svg.render(&painter, QRectF(QPointF(0, 0), size));
    // Ending the painter finishes all drawing before the image is returned.
    painter.end();
    return image;
}

// A 24-bit bottom-up bitmap file: the form a bitmap resource is made from.
Bytes BitmapFile(const QImage& rendered)
{
    // RGB32 drops alpha; the background fill already settled what shows through.
    const QImage image = rendered.convertToFormat(QImage::Format_RGB32);
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, so the stride is 16.
    const int stride = (image.width() * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(stride * image.height());
    Bytes out = {'B', 'M'};
    // The file size is the 14-byte file header plus the 40-byte info header plus the pixel data,
    // and the pixel data starts right after both headers.
    PutU32(out, 14 + 40 + imageSize);
    PutU32(out, 0);
    PutU32(out, 14 + 40);
    PutInfoHeader(out, image.width(), image.height(), 24, imageSize);
    // The last scanline is written first, which is why the header gives a positive height.
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        Bytes row;
        for (int x = 0; x < image.width(); ++x) {
            // Each pixel is stored as blue, green, red.
            row.insert(row.end(), {static_cast<std::uint8_t>(qBlue(line[x])),
                                   static_cast<std::uint8_t>(qGreen(line[x])),
                                   static_cast<std::uint8_t>(qRed(line[x]))});
        }
        // Zero bytes fill the row out to the stride.
        row.resize(static_cast<std::size_t>(stride), 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// An icon image in bitmap form: 32-bit colour rows with alpha, then the AND mask (set where
// the pixel is fully transparent), bottom-up, the header giving twice the height.
Bytes IconBitmapImage(const QImage& rendered)
{
    // Non-premultiplied ARGB32, so the stored colour bytes sit next to a straight alpha value.
    const QImage image = rendered.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    // Mask rows hold one bit per pixel padded to 32 bits: width 16 gives 4 bytes and width 48
    // gives 8.
    const int maskStride = (width + 31) / 32 * 4;
    Bytes out;
    // The height is doubled because the colour rows and the mask rows share one image. Colour rows
    // of width * 4 bytes need no padding, so the data size is (width * 4 + maskStride) * height.
    PutInfoHeader(out, width, height * 2, 32,
                  static_cast<std::uint32_t>((width * 4 + maskStride) * height));
    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            out.insert(out.end(), {static_cast<std::uint8_t>(qBlue(line[x])),
                                   static_cast<std::uint8_t>(qGreen(line[x])),
                                   static_cast<std::uint8_t>(qRed(line[x])),
                                   static_cast<std::uint8_t>(qAlpha(line[x]))});
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        Bytes mask(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel maps to the high bit: x = 9 sets 0x40 in byte 1.
            if (qAlpha(line[x]) == 0) {
                mask[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), mask.begin(), mask.end());
    }
    return out;
}

Bytes PngImage(const QImage& rendered)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The result of save is ignored; a failed encode leaves the returned bytes empty.
    rendered.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

// Every image is encoded first, so the directory can give each image's size and offset before the
// image data follows in the same order.
Bytes IconFile(QSvgRenderer& svg, const QList<int>& sizes)
{
    std::vector<Bytes> images;
    for (int size : sizes) {
        const QImage rendered = Render(svg, QSize(size, size), Qt::transparent);
        images.push_back(size >= 256 ? PngImage(rendered) : IconBitmapImage(rendered));
    }
    Bytes out;
    // The 6-byte directory header: reserved 0, type 1 and the image count.
    PutU16(out, 0);
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint32_t>(sizes.size()));
    // Image data starts after the header and the 16-byte entries: 3 sizes give 6 + 48 = 54.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        // A byte cannot hold 256, so width and height 256 are written as 0. main allows only 1 to
        // 256, so here size >= 256 means exactly 256.
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
        // A colour count of 0 and a reserved 0 byte, then 1 plane and 32 bits per pixel.
        out.push_back(0);
        out.push_back(0);
        PutU16(out, 1);
        PutU16(out, 32);
        PutU32(out, static_cast<std::uint32_t>(images[static_cast<std::size_t>(i)].size()));
        PutU32(out, offset);
        // Each image's offset is the previous offset plus the previous image's size.
        offset += static_cast<std::uint32_t>(images[static_cast<std::size_t>(i)].size());
    }
    for (const Bytes& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

bool WriteAll(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    // Truncate replaces any earlier contents of the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const auto written =
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // True only when every byte was written and the flush succeeded.
    return written == static_cast<qint64>(bytes.size()) && file.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Rendering needs fonts but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // An explicit QT_QPA_PLATFORM is kept; otherwise the offscreen platform is used.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Renders an SVG image into a .bmp, .png or .ico file.");
    parser.addHelpOption();
    parser.addPositionalArgument("svg", "the SVG source");
    parser.addPositionalArgument("output", "the .bmp, .png or .ico file to write");
    parser.addOption({"size", "size of a bitmap or PNG image, WIDTHxHEIGHT", "size"});
    parser.addOption(
        {"background",
         "colour behind a bitmap (default white) or PNG image (default transparent), #RRGGBB",
         "colour", "#FFFFFF"});
    parser.addOption({"icon-sizes", "sizes of an icon's images, e.g. 16,32,48,256", "sizes"});
    // process() exits the program itself on --help or on an option it does not know.
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2) {
        // showHelp prints the usage and exits with status 1.
        parser.showHelp(1);
    }
    QSvgRenderer svg(arguments[0]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: not a readable SVG file\n", qPrintable(arguments[0]));
        return 1;
    }
    Bytes output;
    // An icon ignores --size and --background and takes all its sizes from --icon-sizes.
    if (arguments[1].endsWith(".ico", Qt::CaseInsensitive)) {
        QList<int> sizes;
        // Empty parts are skipped, so "16,,32" gives 16 and 32, and a part that is not a number
        // becomes 0 and fails the range check. Duplicate sizes are kept.
        for (const QString& part : parser.value("icon-sizes").split(',', Qt::SkipEmptyParts)) {
            const int size = part.toInt();
            if (size < 1 || size > 256) {
                std::fprintf(stderr, "--icon-sizes: %s is not a size from 1 to 256\n",
                             qPrintable(part));
                return 1;
            }
            sizes.append(size);
        }
        if (sizes.isEmpty()) {
            std::fprintf(stderr, "--icon-sizes is needed for an icon\n");
            return 1;
        }
        output = IconFile(svg, sizes);
    } else {
        const bool png = arguments[1].endsWith(".png", Qt::CaseInsensitive);
        // "64x48" gives two parts; a missing --size gives one empty part and is rejected below.
        const QStringList size = parser.value("size").split('x');
        // A PNG stays transparent unless --background is given; a bitmap falls back to the
        // option's default of #FFFFFF.
        const QColor background = png && !parser.isSet("background")
                                      ? QColor(Qt::transparent)
                                      : QColor(parser.value("background"));
        if (size.size() != 2 || size[0].toInt() < 1 || size[1].toInt() < 1 ||
            !background.isValid()) {
            std::fprintf(stderr, "a bitmap needs --size WIDTHxHEIGHT and a valid --background\n");
            return 1;
        }
        const QImage image = Render(svg, QSize(size[0].toInt(), size[1].toInt()), background);
        // Any name not ending in ".png" is written as a bitmap.
        output = png ? PngImage(image) : BitmapFile(image);
    }
    if (!WriteAll(arguments[1], output)) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(arguments[1]));
        return 1;
    }
    return 0;
}
