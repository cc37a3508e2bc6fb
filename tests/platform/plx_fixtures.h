#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korvex::test {

using Bytes = std::vector<std::uint8_t>;

// A small image for fixtures: 0xAARRGGBB pixels, top row first.
struct TestImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// A ".bmp" file of the image. 1, 4 and 8 bits: a palette of the image's colours (at most
// 2, 16, 256); 16 bits: 5-6-5 bit fields; 24 bits: opaque; 32 bits: alpha in the fourth byte,
// or 8-8-8-8 bit fields with an alpha mask in a version 5 header when `bitfields` is set.
Bytes BmpFile(const TestImage& image, int bitCount, bool topDown = false, bool bitfields = false);

// The bitmap form of an icon image: a 40-byte header with twice the height, the colour rows
// and an AND mask that is set where the image's alpha is 0.
Bytes IconBitmap(const TestImage& image, int bitCount);

// A PNG of the image (8-bit RGBA, or 8-bit palette when `palette` is set), compressed with
// zlib, each row with its own filter type (0 .. 4 in turn).
Bytes PngFile(const TestImage& image, bool palette = false);

// An ".ico" file holding the images, each given as its width, height, bit count and data.
struct IcoImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    Bytes data;
};
Bytes IcoFile(const std::vector<IcoImage>& images);

// Writes a language library with the builder's code: texts, bitmaps (".bmp" files by id) and
// icons (".ico" files by id) in the language.
void WriteLibrary(const std::string& path, std::uint16_t language,
                  const std::map<std::uint16_t, std::string>& texts,
                  const std::map<std::uint16_t, Bytes>& bitmaps = {},
                  const std::map<std::uint16_t, Bytes>& icons = {});

} // namespace korvex::test
