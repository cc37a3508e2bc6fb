#pragma once

#include <cstdint>
#include <vector>

namespace korvex::tools {

// Appends values in little-endian byte order, as PE files, resources, bitmaps and icons
// store them.
inline void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

} // namespace korvex::tools
