#pragma once

#include "platform/byte_view.h"
#include "platform/resource_image.h"

#include <optional>

namespace korvex::platform {

// True when the bytes start with the PNG signature (icons of 256 pixels hold PNG data).
bool LooksLikePng(ByteView data);

// Decodes a PNG image with libspng: grey, grey with alpha, RGB, RGBA and palette images at
// every bit depth the format allows, with the transparency chunk. Interlaced images, broken
// data (a wrong chunk CRC included) and sizes beyond the image bounds give nothing. The pixels
// grow row by row only as far as the compressed data really reaches, so a lying header cannot
// make it allocate its full size.
std::optional<ResourceImage> DecodePng(ByteView png);

} // namespace korvex::platform
