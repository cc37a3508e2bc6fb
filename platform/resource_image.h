#pragma once

#include <cstdint>
#include <vector>

namespace korvex::platform {

// A decoded resource image: pixels as 0xAARRGGBB, top row first, `width` pixels per row.
// Images without an alpha channel (palette and 24-bit bitmaps) are fully opaque.
struct ResourceImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Bounds applied to every image read from a file, so that a lying header cannot make the
// reader allocate more than 64 MB of pixels.
inline constexpr std::int64_t kMaxImageSide = 8192;
inline constexpr std::int64_t kMaxImagePixels = 16 * 1024 * 1024;

inline bool ImageSizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

} // namespace korvex::platform
