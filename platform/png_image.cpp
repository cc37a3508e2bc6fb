#include "platform/png_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace korvex::platform {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

enum ColourType : std::uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;
    unsigned colourType = 0;
    unsigned interlace = 0;
};

struct PngChunks {
    std::optional<PngHeader> header;
    std::vector<std::uint32_t> palette; // 0xFFRRGGBB; alpha from tRNS applied later
    std::optional<ByteView> transparency;
    std::vector<ByteView> imageData;
};

unsigned Channels(unsigned colourType)
{
    switch (colourType) {
    case kGrey:
    case kPalette:
        return 1;
    case kGreyAlpha:
        return 2;
    case kRgb:
        return 3;
    default:
        return 4;
    }
}

bool ValidDepth(unsigned colourType, unsigned depth)
{
    switch (colourType) {
    case kGrey:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kPalette:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kRgb:
    case kGreyAlpha:
    case kRgba:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

std::optional<PngHeader> ReadHeader(ByteView data)
{
    if (data.Size() != 13) {
        return std::nullopt;
    }
    PngHeader header;
    header.width = *data.U32BigEndian(0);
    header.height = *data.U32BigEndian(4);
    header.depth = *data.U8(8);
    header.colourType = *data.U8(9);
    header.interlace = *data.U8(12);
    const bool standardMethods = *data.U8(10) == 0 && *data.U8(11) == 0;
    if (!standardMethods || header.interlace != 0 || !ValidDepth(header.colourType, header.depth) ||
        !ImageSizeAllowed(header.width, header.height)) {
        return std::nullopt;
    }
    return header;
}

// Walks the chunks up to IEND or the end of the data. Every chunk consumes at least its
// twelve bytes of framing, so the walk ends on any input.
std::optional<PngChunks> ReadChunks(ByteView png)
{
    PngChunks chunks;
    std::uint64_t offset = kSignature.size();
    while (true) {
        const auto length = png.U32BigEndian(offset);
        const auto type = png.Sub(offset + 4, 4);
        if (!length || !type) {
            break;
        }
        const auto data = png.Sub(offset + 8, *length);
        if (!data) {
            break;
        }
        const std::string_view name(reinterpret_cast<const char*>(type->Data()), 4);
        if (!chunks.header && name != "IHDR") {
            return std::nullopt;
        }
        if (name == "IHDR") {
            if (chunks.header) {
                return std::nullopt;
            }
            chunks.header = ReadHeader(*data);
            if (!chunks.header) {
                return std::nullopt;
            }
        } else if (name == "PLTE") {
            for (std::uint64_t i = 0; i + 3 <= data->Size() && chunks.palette.size() < 256;
                 i += 3) {
                const std::uint8_t* p = data->Data() + i;
                chunks.palette.push_back(0xFF000000u | (std::uint32_t{p[0]} << 16) |
                                         (std::uint32_t{p[1]} << 8) | p[2]);
            }
        } else if (name == "tRNS") {
            chunks.transparency = data;
        } else if (name == "IDAT") {
            chunks.imageData.push_back(*data);
        } else if (name == "IEND") {
            break;
        }
        offset += 12 + std::uint64_t{*length};
    }
    if (!chunks.header) {
        return std::nullopt;
    }
    return chunks;
}

// Inflates the concatenated image data into exactly `expected` bytes. The output grows in
// steps as data arrives, never past `expected`.
std::optional<std::vector<std::uint8_t>> Inflate(const std::vector<ByteView>& parts,
                                                 std::uint64_t expected)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    std::uint64_t produced = 0;
    int status = Z_OK;
    for (const ByteView& part : parts) {
        stream.next_in = const_cast<Bytef*>(part.Data());
        stream.avail_in = static_cast<uInt>(part.Size());
        while (stream.avail_in > 0 && status == Z_OK && produced < expected) {
            if (produced == out.size()) {
                out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(
                    expected, std::max<std::uint64_t>(out.size() * 2, 65536))));
            }
            stream.next_out = out.data() + produced;
            stream.avail_out = static_cast<uInt>(out.size() - produced);
            status = inflate(&stream, Z_NO_FLUSH);
            produced = out.size() - stream.avail_out;
        }
        if (status != Z_OK || produced == expected) {
            break;
        }
    }
    inflateEnd(&stream);
    const bool complete = status == Z_OK || status == Z_STREAM_END;
    if (!complete || produced != expected) {
        return std::nullopt;
    }
    return out;
}

std::uint8_t Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes the per-row filters in place; `raw` holds rows of one filter byte plus rowBytes.
bool Unfilter(std::vector<std::uint8_t>& raw, std::uint64_t rowBytes, std::uint32_t height,
              unsigned pixelBytes)
{
    for (std::uint64_t y = 0; y < height; ++y) {
        std::uint8_t* row = raw.data() + y * (rowBytes + 1) + 1;
        const std::uint8_t* previous = y > 0 ? row - (rowBytes + 1) : nullptr;
        const std::uint8_t filter = row[-1];
        for (std::uint64_t i = 0; i < rowBytes; ++i) {
            const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int up = previous ? previous[i] : 0;
            const int upLeft = previous && i >= pixelBytes ? previous[i - pixelBytes] : 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                row[i] = static_cast<std::uint8_t>(row[i] + left);
                break;
            case 2:
                row[i] = static_cast<std::uint8_t>(row[i] + up);
                break;
            case 3:
                row[i] = static_cast<std::uint8_t>(row[i] + (left + up) / 2);
                break;
            case 4:
                row[i] = static_cast<std::uint8_t>(row[i] + Paeth(left, up, upLeft));
                break;
            default:
                return false;
            }
        }
    }
    return true;
}

// The sample of channel `channel` of pixel x at the image's bit depth (16-bit samples whole).
std::uint32_t Sample(const std::uint8_t* row, std::uint64_t x, unsigned channel, unsigned channels,
                     unsigned depth)
{
    const std::uint64_t index = x * channels + channel;
    if (depth == 16) {
        return (std::uint32_t{row[index * 2]} << 8) | row[index * 2 + 1];
    }
    if (depth == 8) {
        return row[index];
    }
    const std::uint64_t bit = index * depth;
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

std::uint32_t ToByte(std::uint32_t sample, unsigned depth)
{
    if (depth == 16) {
        return sample >> 8;
    }
    return sample * 255 / ((1u << depth) - 1);
}

class PixelConverter {
public:
    PixelConverter(const PngHeader& header, const PngChunks& chunks)
        : header_(header), channels_(Channels(header.colourType)), palette_(chunks.palette)
    {
        if (!chunks.transparency) {
            return;
        }
        const ByteView& t = *chunks.transparency;
        if (header.colourType == kPalette) {
            for (std::size_t i = 0; i < palette_.size() && i < t.Size(); ++i) {
                palette_[i] = (palette_[i] & 0x00FFFFFFu) | (std::uint32_t{t.Data()[i]} << 24);
            }
        } else if (header.colourType == kGrey && t.Size() >= 2) {
            transparentKey_ = {*t.U8(0) * 256u + *t.U8(1), 0, 0};
            hasKey_ = true;
        } else if (header.colourType == kRgb && t.Size() >= 6) {
            transparentKey_ = {*t.U8(0) * 256u + *t.U8(1), *t.U8(2) * 256u + *t.U8(3),
                               *t.U8(4) * 256u + *t.U8(5)};
            hasKey_ = true;
        }
    }

    std::uint32_t Pixel(const std::uint8_t* row, std::uint64_t x) const
    {
        const unsigned depth = header_.depth;
        auto sample = [&](unsigned channel) { return Sample(row, x, channel, channels_, depth); };
        switch (header_.colourType) {
        case kPalette: {
            const std::uint32_t index = sample(0);
            return index < palette_.size() ? palette_[index] : 0xFF000000u;
        }
        case kGrey: {
            const std::uint32_t grey = sample(0);
            const std::uint32_t alpha = hasKey_ && grey == transparentKey_[0] ? 0 : 0xFF;
            return Argb(alpha, ToByte(grey, depth), ToByte(grey, depth), ToByte(grey, depth));
        }
        case kGreyAlpha: {
            const std::uint32_t grey = ToByte(sample(0), depth);
            return Argb(ToByte(sample(1), depth), grey, grey, grey);
        }
        case kRgb: {
            const std::uint32_t r = sample(0);
            const std::uint32_t g = sample(1);
            const std::uint32_t b = sample(2);
            const bool keyed = hasKey_ && r == transparentKey_[0] && g == transparentKey_[1] &&
                               b == transparentKey_[2];
            return Argb(keyed ? 0 : 0xFF, ToByte(r, depth), ToByte(g, depth), ToByte(b, depth));
        }
        default:
            return Argb(ToByte(sample(3), depth), ToByte(sample(0), depth),
                        ToByte(sample(1), depth), ToByte(sample(2), depth));
        }
    }

private:
    static std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
    {
        return (a << 24) | (r << 16) | (g << 8) | b;
    }

    PngHeader header_;
    unsigned channels_;
    std::vector<std::uint32_t> palette_;
    std::array<std::uint32_t, 3> transparentKey_{};
    bool hasKey_ = false;
};

} // namespace

bool LooksLikePng(ByteView data)
{
    return data.Size() >= kSignature.size() &&
           std::memcmp(data.Data(), kSignature.data(), kSignature.size()) == 0;
}

std::optional<ResourceImage> DecodePng(ByteView png)
{
    if (!LooksLikePng(png)) {
        return std::nullopt;
    }
    const auto chunks = ReadChunks(png);
    if (!chunks || chunks->imageData.empty()) {
        return std::nullopt;
    }
    const PngHeader& header = *chunks->header;
    if (header.colourType == kPalette && chunks->palette.empty()) {
        return std::nullopt;
    }
    const unsigned bitsPerPixel = Channels(header.colourType) * header.depth;
    const std::uint64_t rowBytes = (std::uint64_t{header.width} * bitsPerPixel + 7) / 8;
    auto raw = Inflate(chunks->imageData, (rowBytes + 1) * header.height);
    if (!raw || !Unfilter(*raw, rowBytes, header.height, std::max(1u, bitsPerPixel / 8))) {
        return std::nullopt;
    }
    const PixelConverter converter(header, *chunks);
    ResourceImage image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.pixels.resize(std::size_t{header.width} * header.height);
    for (std::uint32_t y = 0; y < header.height; ++y) {
        const std::uint8_t* row = raw->data() + y * (rowBytes + 1) + 1;
        std::uint32_t* out = image.pixels.data() + std::size_t{y} * header.width;
        for (std::uint32_t x = 0; x < header.width; ++x) {
            out[x] = converter.Pixel(row, x);
        }
    }
    return image;
}

} // namespace korvex::platform
