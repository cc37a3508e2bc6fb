#include "platform/png_image.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include <spng.h>

namespace korvex::platform {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// A decoding context on the bytes, with its header read and checked against the image bounds;
// nothing for an interlaced image, a header beyond the bounds or bytes that are not a PNG.
Context OpenChecked(ByteView png, spng_ihdr& header)
{
    Context context(spng_ctx_new(0));
    if (!context ||
        spng_set_image_limits(context.get(), static_cast<std::uint32_t>(kMaxImageSide),
                              static_cast<std::uint32_t>(kMaxImageSide)) != 0 ||
        // No chunk can be larger than the file, and none is kept beyond it.
        spng_set_chunk_limits(context.get(), png.Size(), png.Size()) != 0 ||
        spng_set_png_buffer(context.get(), png.Data(), png.Size()) != 0 ||
        spng_get_ihdr(context.get(), &header) != 0 ||
        header.interlace_method != SPNG_INTERLACE_NONE ||
        !ImageSizeAllowed(header.width, header.height)) {
        return nullptr;
    }
    return context;
}

std::uint32_t Argb(const std::uint8_t* rgba)
{
    return (std::uint32_t{rgba[3]} << 24) | (std::uint32_t{rgba[0]} << 16) |
           (std::uint32_t{rgba[1]} << 8) | rgba[2];
}

} // namespace

bool LooksLikePng(ByteView data)
{
    return data.Size() >= kSignature.size() &&
           std::memcmp(data.Data(), kSignature.data(), kSignature.size()) == 0;
}

std::optional<ResourceImage> DecodePng(ByteView png)
{
    spng_ihdr header{};
    const Context context = OpenChecked(png, header);
    std::size_t imageBytes = 0;
    if (!context ||
        spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &imageBytes) != 0 ||
        spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_RGBA8,
                          SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0) {
        return std::nullopt;
    }
    // Row by row, so that the pixels grow only as far as the compressed data really reaches:
    // a header that lies about the size cannot make the decoder allocate all of it.
    std::vector<std::uint8_t> row(imageBytes / header.height);
    ResourceImage image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    int status = 0;
    do {
        status = spng_decode_row(context.get(), row.data(), row.size());
        if (status != 0 && status != SPNG_EOI) {
            return std::nullopt;
        }
        for (std::size_t x = 0; x < header.width; ++x) {
            image.pixels.push_back(Argb(row.data() + 4 * x));
        }
    } while (status == 0);
    if (image.pixels.size() != std::size_t{header.width} * header.height) {
        return std::nullopt;
    }
    return image;
}

} // namespace korvex::platform
