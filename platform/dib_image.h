#pragma once

#include "platform/byte_view.h"
#include "platform/resource_image.h"

#include <optional>

namespace korvex::platform {

// Decodes a packed device-independent bitmap as bitmap resources hold it: an info header
// (core, 40-byte or later versions), the colour masks and colour table, then the pixel rows,
// without a file header. Handles 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up and
// top-down rows, uncompressed and bit-field data. Nothing for compressed or malformed data,
// for pixel data shorter than the header claims, or for sizes beyond the image bounds.
std::optional<ResourceImage> DecodeDib(ByteView dib);

// Decodes the bitmap form of an icon image: a packed DIB whose header gives twice the icon's
// height, the colour rows followed by a 1-bit AND mask. Pixels whose mask bit is set become
// transparent unless the colour rows carry their own alpha.
std::optional<ResourceImage> DecodeIconDib(ByteView dib);

} // namespace korvex::platform
