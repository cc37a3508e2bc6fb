#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

// A file written onto the card and the CRC-32 its bytes must have.
struct WrittenFile {
    std::string path;
    std::uint32_t crc32 = 0;
};

// Reads every file back from the medium (its cached pages dropped; the card must have been
// flushed) and compares its CRC-32. The path of the first file that differs or cannot be
// read; nothing when all match. A few files ahead are always being fetched from the card, so
// the card's latency is paid once per window, not once per file.
std::optional<std::string> FirstFileReadingBackWrong(const std::vector<WrittenFile>& files);

} // namespace korvex
