/*
 * Builds byte-exact image, icon and resource-library files for the reader tests without any image
 * library. BmpFile, IconBitmap, PngFile and IcoFile each turn a TestImage into one file format;
 * they share the palette helpers, PixelRows and InfoHeader. WriteLibrary then passes these bytes
 * to the resource builders and writes a PE library to disk. Palettes are listed in the order
 * colours first appear, so the index of each pixel is fixed by the image alone.
 */
#include "plx_fixtures.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <zlib.h>

#include "little_endian.h"
#include "pe_writer.h"
#include "resource_content.h"

namespace korvex::test {
namespace {

using tools::PutU16;
using tools::PutU32;

// PNG fields are big-endian, unlike the little-endian PutU32 used for BMP and ICO; shifts 24, 16,
// 8, 0 write 0x11223344 as 11 22 33 44.
void U32BigEndian(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Distinct pixels in first-seen order, alpha included. The size is not limited here, so an image
// with more colours than the depth allows gives a palette too large for it.
std::vector<std::uint32_t> PaletteOf(const TestImage& image)
{
    std::vector<std::uint32_t> palette;
    for (std::uint32_t p : image.pixels) {
        if (std::find(palette.begin(), palette.end(), p) == palette.end()) {
            palette.push_back(p);
        }
    }
    return palette;
}

// Linear search. It returns palette.size() when the colour is absent, but every caller builds the
// palette from the same image, so each pixel is found.
std::uint32_t IndexOf(const std::vector<std::uint32_t>& palette, std::uint32_t p)
{
    return static_cast<std::uint32_t>(std::find(palette.begin(), palette.end(), p) -
                                      palette.begin());
}

// The rows of the image at the bit depth, in file order, each padded to 4 bytes.
Bytes PixelRows(const TestImage& image, int bitCount, bool topDown,
                const std::vector<std::uint32_t>& palette)
{
    // Rows round up to whole 32-bit words. For example, width 5 at 1 bit is (5 + 31) / 32 * 4 = 4
    // bytes, and at 24 bits it is (120 + 31) / 32 * 4 = 16 bytes: 15 of pixels and 1 of padding.
    const std::size_t stride = ((static_cast<std::size_t>(image.width) * bitCount + 31) / 32) * 4;
    Bytes rows;
    for (int row = 0; row < image.height; ++row) {
        // BMP rows are stored bottom row first unless the height is negative (top-down), so file
        // row 0 is the image's last row here.
        const int y = topDown ? row : image.height - 1 - row;
        Bytes line(stride, 0);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y * image.width + x)];
            const std::uint8_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF, a = p >> 24;
            switch (bitCount) {
            case 1:
                // At 1 bit the leftmost pixel is the most significant bit; x = 0 shifts by 7, and
                // x = 5 sets bit 2 of byte 0.
                line[x / 8] |= static_cast<std::uint8_t>(IndexOf(palette, p) << (7 - x % 8));
                break;
            case 4:
                // At 4 bits the even pixel takes the high nibble and the odd pixel the low one.
                line[x / 2] |=
                    static_cast<std::uint8_t>(IndexOf(palette, p) << (x % 2 == 0 ? 4 : 0));
                break;
            case 8:
                line[x] = static_cast<std::uint8_t>(IndexOf(palette, p));
                break;
            case 16: {
                // At 5-6-5 the low bits are dropped. White becomes (31 << 11) | (63 << 5) | 31 =
                // 0xFFFF, which is stored low byte first.
                const std::uint32_t v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
                line[x * 2] = v & 0xFF;
                line[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            case 24:
                line[x * 3] = b;
                line[x * 3 + 1] = g;
                line[x * 3 + 2] = r;
                break;
            // Every other depth, in practice 32, writes B, G, R and then alpha in the fourth byte.
            default:
                line[x * 4] = b;
                line[x * 4 + 1] = g;
                line[x * 4 + 2] = r;
                line[x * 4 + 3] = a;
            }
        }
        rows.insert(rows.end(), line.begin(), line.end());
    }
    return rows;
}

// Lays out the 40-byte BITMAPINFOHEADER fields in order. Compression 0 is uncompressed and 3 is
// bit fields. The image-size field is left 0. headerSize is only the value written in the first
// field; callers pad the bytes themselves.
Bytes InfoHeader(int width, int height, int bitCount, std::uint32_t compression,
                 std::uint32_t colours, std::uint32_t headerSize = 40)
{
    Bytes out;
    PutU32(out, headerSize);
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint32_t>(bitCount));
    PutU32(out, compression);
    PutU32(out, 0);
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, colours);
    PutU32(out, 0);
    return out;
}

// RGBQUAD entries are blue, green, red, reserved. As a little-endian word of 0x00RRGGBB,
// 0xFFFF0000 is written as 00 00 FF 00, and the palette's alpha is dropped.
void AppendPalette(Bytes& out, const std::vector<std::uint32_t>& palette)
{
    for (std::uint32_t p : palette) {
        PutU32(out, p & 0x00FFFFFF);
    }
}

// The CRC covers the type and data but not the length, which is why start is taken after the
// length is written.
void PngChunk(Bytes& out, const char* type, const Bytes& data)
{
    U32BigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    U32BigEndian(out, static_cast<std::uint32_t>(
                          crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// PNG's Paeth rule: ties prefer left, then up, then upper-left, and the order of the comparisons
// keeps that.
int PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

} // namespace

Bytes BmpFile(const TestImage& image, int bitCount, bool topDown, bool bitfields)
{
    // A negative height marks a top-down BMP; PixelRows is told the same through topDown so the
    // rows match it.
    const int height = topDown ? -image.height : image.height;
    Bytes dib;
    std::vector<std::uint32_t> palette;
    if (bitCount <= 8) {
        palette = PaletteOf(image);
        dib = InfoHeader(image.width, height, bitCount, 0,
                         static_cast<std::uint32_t>(palette.size()));
        AppendPalette(dib, palette);
    } else if (bitCount == 16) {
        dib = InfoHeader(image.width, height, 16, 3, 0);
        PutU32(dib, 0xF800);
        PutU32(dib, 0x07E0);
        PutU32(dib, 0x001F);
    } else if (bitCount == 32 && bitfields) {
        // A 124-byte version 5 header: the four masks sit right after the 40 basic bytes, and
        // resize zero-fills the rest of the header.
        dib = InfoHeader(image.width, height, 32, 3, 0, 124);
        PutU32(dib, 0x00FF0000);
        PutU32(dib, 0x0000FF00);
        PutU32(dib, 0x000000FF);
        PutU32(dib, 0xFF000000);
        dib.resize(124, 0);
    } else {
        dib = InfoHeader(image.width, height, bitCount, 0, 0);
    }
    // 14 is the BITMAPFILEHEADER size, so the pixels start after the file header, the DIB header
    // and any palette or masks. This is taken before the rows are appended.
    const std::size_t pixelOffset = 14 + dib.size();
    const Bytes rows = PixelRows(image, bitCount, topDown, palette);
    dib.insert(dib.end(), rows.begin(), rows.end());

    Bytes file = {'B', 'M'};
    PutU32(file, static_cast<std::uint32_t>(14 + dib.size()));
    PutU32(file, 0);
    PutU32(file, static_cast<std::uint32_t>(pixelOffset));
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// Icon DIBs have no file header and always store rows bottom-up. The header height is doubled
// because it counts the colour rows and the mask rows together.
Bytes IconBitmap(const TestImage& image, int bitCount)
{
    std::vector<std::uint32_t> palette;
    if (bitCount <= 8) {
        palette = PaletteOf(image);
    }
    Bytes dib = InfoHeader(image.width, image.height * 2, bitCount, 0,
                           static_cast<std::uint32_t>(palette.size()));
    AppendPalette(dib, palette);
    const Bytes rows = PixelRows(image, bitCount, false, palette);
    dib.insert(dib.end(), rows.begin(), rows.end());
    TestImage mask = image;
    for (std::uint32_t& p : mask.pixels) {
        // The AND mask bit is 1 where alpha is 0. With the palette {0, 1}, the index PixelRows
        // writes equals the bit, and each mask row is padded to 4 bytes like a 1-bit image.
        p = (p >> 24) == 0 ? 1u : 0u;
    }
    const Bytes maskRows = PixelRows(mask, 1, false, {0u, 1u});
    dib.insert(dib.end(), maskRows.begin(), maskRows.end());
    return dib;
}

Bytes PngFile(const TestImage& image, bool palette)
{
    const std::vector<std::uint32_t> colours =
        palette ? PaletteOf(image) : std::vector<std::uint32_t>{};
    // rowBytes is counted in bytes, not pixels, so the filters below predict per byte, one pixel
    // back (pixelBytes) and one row up.
    const int pixelBytes = palette ? 1 : 4;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * pixelBytes;
    Bytes raw;
    // The row above the first row counts as zeros, as PNG requires for the Up, Average and Paeth
    // filters.
    Bytes previous(rowBytes, 0);
    for (int y = 0; y < image.height; ++y) {
        Bytes row;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y * image.width + x)];
            if (palette) {
                row.push_back(static_cast<std::uint8_t>(IndexOf(colours, p)));
            } else {
                row.insert(row.end(),
                           {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                            static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)});
            }
        }
        // Filter types cycle 0 to 4 (None, Sub, Up, Average, Paeth) by row: row 0 is None and row
        // 4 is Paeth.
        const int filter = y % 5;
        raw.push_back(static_cast<std::uint8_t>(filter));
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= static_cast<std::size_t>(pixelBytes) ? row[i - pixelBytes] : 0;
            const int up = previous[i];
            const int upLeft =
                i >= static_cast<std::size_t>(pixelBytes) ? previous[i - pixelBytes] : 0;
            // Predictors come from the unfiltered bytes of this row and the previous one. Average
            // rounds down, and the uint8_t cast wraps the difference modulo 256.
            const int predictors[] = {0, left, up, (left + up) / 2,
                                      PaethPredictor(left, up, upLeft)};
            raw.push_back(static_cast<std::uint8_t>(row[i] - predictors[filter]));
        }
        previous = row;
    }
    // compress writes a zlib stream, the form an IDAT chunk holds. size starts as the buffer's
    // capacity and returns as the bytes used.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes compressed(size);
    compress(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    compressed.resize(size);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    U32BigEndian(header, static_cast<std::uint32_t>(image.width));
    U32BigEndian(header, static_cast<std::uint32_t>(image.height));
    // Bit depth 8, colour type 3 (palette) or 6 (RGBA), then compression, filter and interlace
    // methods all 0.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(palette ? 3 : 6), 0, 0, 0});
    PngChunk(png, "IHDR", header);
    if (palette) {
        Bytes plte, trns;
        for (std::uint32_t p : colours) {
            plte.insert(plte.end(),
                        {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                         static_cast<std::uint8_t>(p)});
            // tRNS gives each palette entry its alpha, so palette PNGs keep transparency that PLTE
            // alone cannot carry.
            trns.push_back(static_cast<std::uint8_t>(p >> 24));
        }
        PngChunk(png, "PLTE", plte);
        PngChunk(png, "tRNS", trns);
    }
    PngChunk(png, "IDAT", compressed);
    PngChunk(png, "IEND", {});
    return png;
}

Bytes IcoFile(const std::vector<IcoImage>& images)
{
    Bytes file;
    PutU16(file, 0);
    PutU16(file, 1);
    PutU16(file, static_cast<std::uint32_t>(images.size()));
    // Image data starts after the 6-byte ICONDIR and 16 bytes per entry. Each entry's offset
    // advances by the previous image's size, in the same order as the data appended below.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const IcoImage& image : images) {
        // Widths and heights of 256 or more are written as 0, the ICO convention for 256.
        file.push_back(static_cast<std::uint8_t>(image.width >= 256 ? 0 : image.width));
        file.push_back(static_cast<std::uint8_t>(image.height >= 256 ? 0 : image.height));
        file.push_back(0);
        file.push_back(0);
        PutU16(file, 1);
        PutU16(file, static_cast<std::uint32_t>(image.bitCount));
        PutU32(file, static_cast<std::uint32_t>(image.data.size()));
        PutU32(file, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    for (const IcoImage& image : images) {
        file.insert(file.end(), image.data.begin(), image.data.end());
    }
    return file;
}

void WriteLibrary(const std::string& path, std::uint16_t language,
                  const std::map<std::uint16_t, std::string>& texts,
                  const std::map<std::uint16_t, Bytes>& bitmaps,
                  const std::map<std::uint16_t, Bytes>& icons)
{
    // Strings come first, then bitmaps, then icons, then one version resource. An empty texts map
    // still goes through StringTableResources.
    std::vector<tools::Resource> resources = tools::StringTableResources(texts, language);
    std::string error;
    for (const auto& [id, bmp] : bitmaps) {
        resources.push_back(tools::BitmapResource(id, bmp, language, error).value());
    }
    // One counter starts at 1 and is passed to every icon call, not reset per icon.
    std::uint16_t nextImage = 1;
    for (const auto& [id, ico] : icons) {
        const auto icon = tools::IconResources(id, ico, language, nextImage, error).value();
        resources.insert(resources.end(), icon.begin(), icon.end());
    }
    resources.push_back(
        tools::VersionResource({"Korvex", "test", "Korvex Updater", "1.0"}, language));
    const Bytes dll = tools::BuildResourceDll(resources);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The stream is checked once after the write, so a failed open or a failed write both end in
    // the exception.
    out.write(reinterpret_cast<const char*>(dll.data()), static_cast<std::streamsize>(dll.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace korvex::test
