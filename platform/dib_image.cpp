/*
 * Turns a packed bitmap's bytes into a ResourceImage whose pixels are 32-bit 0xAARRGGBB values
 * with the top row first. ReadLayout reads the header into a DibLayout, and ReadMasksAndPalette
 * adds the channel masks, the palette and the offset of the pixel rows. DecodeRows then converts
 * each row through PixelAt and Channel. For icon images, Decode finally lets ApplyAndMask clear
 * pixels from the mask rows that follow the colour rows. Each stage returns nothing on bad input,
 * and Decode stops at the first such stage.
 */
#include "platform/dib_image.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace korvex::platform {
namespace {

// Compression codes and header sizes as the DIB header stores them; a 12-byte header is the core
// form with 16-bit fields.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Bit masks that pick each channel out of a 16- or 32-bit pixel value; an alpha mask of 0 makes
// every pixel opaque.
struct ColourMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
};

// What ReadLayout learns from the header: height is already made positive, and halved for icons,
// and pixelOffset counts from the start of `dib`.
struct DibLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    unsigned bitCount = 0;
    ColourMasks masks;
    std::vector<std::uint32_t> palette; // 0xFFRRGGBB
    std::uint64_t pixelOffset = 0;
};

// Rows are padded to a multiple of 4 bytes: width 5 at 24 bits gives (5*24+31)/32*4 = 16 bytes.
std::uint64_t RowStride(std::int64_t width, unsigned bitCount)
{
    return ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
}

// The 16-bit default is 5-5-5 with the top bit unused; paletted and 24-bit pixels never read these
// masks in PixelAt.
ColourMasks DefaultMasks(unsigned bitCount)
{
    if (bitCount == 16) {
        return {0x7C00, 0x03E0, 0x001F, 0};
    }
    // The fourth byte of an uncompressed 32-bit pixel is formally reserved; images with
    // transparency keep their alpha there, so it is read as alpha (see DecodeRows).
    return {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
}

// Reads the colour masks and the colour table and fixes where the pixel rows start.
bool ReadMasksAndPalette(ByteView dib, std::uint32_t headerSize, std::uint32_t compression,
                         std::uint32_t coloursUsed, DibLayout& layout)
{
    // The colour table, or the masks, start right after the header.
    std::uint64_t offset = headerSize;
    layout.masks = DefaultMasks(layout.bitCount);
    if (compression == kBiBitfields) {
        // Version 2 and later headers carry the masks inside the header; the 40-byte header
        // is followed by three of them.
        const std::uint64_t maskOffset = headerSize > kInfoHeaderSize ? kInfoHeaderSize : offset;
        const auto red = dib.U32(maskOffset);
        const auto green = dib.U32(maskOffset + 4);
        const auto blue = dib.U32(maskOffset + 8);
        if (!red || !green || !blue) {
            return false;
        }
        layout.masks = {*red, *green, *blue, 0};
        // Only headers of at least 56 bytes reach the alpha mask at offset 52.
        if (headerSize >= kInfoHeaderSize + 16) {
            layout.masks.alpha = dib.U32(kInfoHeaderSize + 12).value_or(0);
        }
        // Only the 40-byte header keeps the masks outside itself, so the colour table starts 12
        // bytes later.
        if (headerSize == kInfoHeaderSize) {
            offset += 12;
        }
    }

    // Core colour table entries are 3 bytes (blue, green, red); the others have a fourth, unused
    // byte.
    const unsigned entrySize = headerSize == kCoreHeaderSize ? 3 : 4;
    // Above 8 bits any colour table given is skipped rather than read, so pixelOffset still lands
    // after it; an 8-bit image with coloursUsed 0 gets 256 entries, 1024 bytes.
    std::uint64_t entries = coloursUsed;
    if (layout.bitCount <= 8) {
        const std::uint64_t maxEntries = std::uint64_t{1} << layout.bitCount;
        if (entries == 0) {
            entries = maxEntries;
        }
        if (entries > maxEntries) {
            return false;
        }
    }
    // The whole table must lie inside `dib` before any entry is read.
    if (!dib.Contains(offset, entries * entrySize)) {
        return false;
    }
    if (layout.bitCount <= 8) {
        layout.palette.reserve(static_cast<std::size_t>(entries));
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint8_t* entry = dib.Data() + offset + i * entrySize;
            layout.palette.push_back(kOpaque | (std::uint32_t{entry[2]} << 16) |
                                     (std::uint32_t{entry[1]} << 8) | entry[0]);
        }
    }
    layout.pixelOffset = offset + entries * entrySize;
    return true;
}

std::optional<DibLayout> ReadLayout(ByteView dib, bool iconImage)
{
    // Each field read below lies inside the header that Contains has just confirmed, so the
    // dereferences are within range.
    const auto headerSize = dib.U32(0);
    if (!headerSize || !dib.Contains(0, *headerSize)) {
        return std::nullopt;
    }
    DibLayout layout;
    std::uint32_t compression = kBiRgb;
    std::uint32_t coloursUsed = 0;
    if (*headerSize == kCoreHeaderSize) {
        layout.width = *dib.U16(4);
        layout.height = *dib.U16(6);
        layout.bitCount = *dib.U16(10);
    } else if (*headerSize >= kInfoHeaderSize) {
        layout.width = *dib.I32(4);
        layout.height = *dib.I32(8);
        layout.bitCount = *dib.U16(14);
        compression = *dib.U32(16);
        coloursUsed = *dib.U32(32);
    } else {
        return std::nullopt;
    }
    // A negative height marks rows stored top row first.
    if (layout.height < 0) {
        layout.topDown = true;
        layout.height = -layout.height;
    }
    if (iconImage) {
        // A 32x32 icon's header says 64 rows; 32 are colour rows.
        layout.height /= 2; // the header counts the colour rows and the mask rows
    }
    // The size is checked before it feeds stride arithmetic or an allocation.
    if (!ImageSizeAllowed(layout.width, layout.height)) {
        return std::nullopt;
    }
    const unsigned bits = layout.bitCount;
    // Only bit-field data at 16 or 32 bits is accepted besides uncompressed data.
    const bool known =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool supported =
        compression == kBiRgb || (compression == kBiBitfields && (bits == 16 || bits == 32));
    if (!known || !supported) {
        return std::nullopt;
    }
    if (!ReadMasksAndPalette(dib, *headerSize, compression, coloursUsed, layout)) {
        return std::nullopt;
    }
    return layout;
}

// Scales the masked field of a pixel value to 0..255.
std::uint32_t Channel(std::uint32_t value, std::uint32_t mask)
{
    // Mask 0x7C00 gives shift 10 and width 5, so field 31 scales to 255 and field 16 to 16*255/31
    // = 131; fields wider than 8 bits keep their top 8 bits.
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask >> shift);
    const std::uint32_t field = (value & mask) >> shift;
    if (width >= 8) {
        return field >> (width - 8);
    }
    return field * 255 / ((std::uint32_t{1} << width) - 1);
}

// An index beyond the palette yields opaque black instead of reading past it.
std::uint32_t PaletteColour(const DibLayout& layout, std::uint32_t index)
{
    return index < layout.palette.size() ? layout.palette[index] : kOpaque;
}

// Packed pixels are read with the high bits first: at 1 bit, x = 10 is bit 5 of byte 1; at 4 bits,
// even x takes the high nibble. 24-bit pixels are blue, green, red bytes.
std::uint32_t PixelAt(const DibLayout& layout, const std::uint8_t* row, std::int64_t x)
{
    switch (layout.bitCount) {
    case 1:
        return PaletteColour(layout, (row[x / 8] >> (7 - x % 8)) & 1u);
    case 4:
        return PaletteColour(layout, (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xFu);
    case 8:
        return PaletteColour(layout, row[x]);
    case 24: {
        const std::uint8_t* p = row + x * 3;
        return kOpaque | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
    // Only 16 and 32 bits reach this case; the value is assembled little-endian.
    default: {
        const std::uint8_t* p = row + x * (layout.bitCount / 8);
        std::uint32_t value = p[0] | (std::uint32_t{p[1]} << 8);
        if (layout.bitCount == 32) {
            value |= (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
        }
        const ColourMasks& m = layout.masks;
        const std::uint32_t alpha = m.alpha != 0 ? Channel(value, m.alpha) << 24 : kOpaque;
        return alpha | (Channel(value, m.red) << 16) | (Channel(value, m.green) << 8) |
               Channel(value, m.blue);
    }
    }
}

struct DecodedRows {
    ResourceImage image;
    bool hasAlpha = false; // the colour rows carried a non-zero alpha somewhere
};

std::optional<DecodedRows> DecodeRows(ByteView dib, const DibLayout& layout)
{
    // The whole pixel block is bounds-checked once, so the loops below read without further
    // checks.
    const std::uint64_t stride = RowStride(layout.width, layout.bitCount);
    if (!dib.Contains(layout.pixelOffset, stride * static_cast<std::uint64_t>(layout.height))) {
        return std::nullopt;
    }
    DecodedRows result;
    ResourceImage& image = result.image;
    image.width = static_cast<int>(layout.width);
    image.height = static_cast<int>(layout.height);
    image.pixels.resize(static_cast<std::size_t>(layout.width * layout.height));
    for (std::int64_t y = 0; y < layout.height; ++y) {
        // Output row 0 is the first stored row when top-down, otherwise the last stored one.
        const std::int64_t sourceRow = layout.topDown ? y : layout.height - 1 - y;
        const std::uint8_t* row = dib.Data() + layout.pixelOffset + sourceRow * stride;
        std::uint32_t* out = image.pixels.data() + y * layout.width;
        for (std::int64_t x = 0; x < layout.width; ++x) {
            out[x] = PixelAt(layout, row, x);
        }
    }
    // Runs when the masks hold alpha and pixels have 16 bits or more.
    if (layout.masks.alpha != 0 && layout.bitCount >= 16) {
        result.hasAlpha = std::any_of(image.pixels.begin(), image.pixels.end(),
                                      [](std::uint32_t p) { return (p >> 24) != 0; });
        // Many writers leave the fourth byte zero: such an image is opaque, not invisible.
        if (!result.hasAlpha) {
            for (std::uint32_t& p : image.pixels) {
                p |= kOpaque;
            }
        }
    }
    return result;
}

// Makes the pixels whose AND-mask bit is set transparent. A missing or short mask leaves the
// image opaque.
void ApplyAndMask(ByteView dib, const DibLayout& layout, ResourceImage& image)
{
    // The mask rows begin right after the colour rows and are 1 bit per pixel, so width 20 still
    // takes 4 bytes a row.
    const std::uint64_t colourBytes =
        RowStride(layout.width, layout.bitCount) * static_cast<std::uint64_t>(layout.height);
    const std::uint64_t maskOffset = layout.pixelOffset + colourBytes;
    const std::uint64_t maskStride = RowStride(layout.width, 1);
    if (!dib.Contains(maskOffset, maskStride * static_cast<std::uint64_t>(layout.height))) {
        return;
    }
    for (std::int64_t y = 0; y < layout.height; ++y) {
        // Mask rows follow the same row order as the colour rows.
        const std::int64_t sourceRow = layout.topDown ? y : layout.height - 1 - y;
        const std::uint8_t* row = dib.Data() + maskOffset + sourceRow * maskStride;
        std::uint32_t* out = image.pixels.data() + y * layout.width;
        for (std::int64_t x = 0; x < layout.width; ++x) {
            if ((row[x / 8] >> (7 - x % 8)) & 1u) {
                // Zero is fully transparent black.
                out[x] = 0;
            }
        }
    }
}

// The AND mask is used only for icons whose colour rows brought no alpha.
std::optional<ResourceImage> Decode(ByteView dib, bool iconImage)
{
    const auto layout = ReadLayout(dib, iconImage);
    if (!layout) {
        return std::nullopt;
    }
    auto rows = DecodeRows(dib, *layout);
    if (!rows) {
        return std::nullopt;
    }
    if (iconImage && !rows->hasAlpha) {
        ApplyAndMask(dib, *layout, rows->image);
    }
    return std::move(rows->image);
}

} // namespace

std::optional<ResourceImage> DecodeDib(ByteView dib)
{
    return Decode(dib, false);
}

std::optional<ResourceImage> DecodeIconDib(ByteView dib)
{
    return Decode(dib, true);
}

} // namespace korvex::platform
