#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// The header in front of a package's zip data (layout: docs/package-format.md).
struct PackageHeader {
    std::string code;               // the two code bytes as stored, up to the first zero byte
    std::uint32_t headerLength = 0; // bytes from offset 2 up to the checksum field (46 or more)
    std::string infoText;           // the info text as UTF-8 (at most 10 UTF-16 code units)
    std::string secondText;         // the second text's bytes up to its zero byte

    // File position of the checksum field; the configuration block's length follows it.
    std::uint64_t ChecksumOffset() const { return 2 + static_cast<std::uint64_t>(headerLength); }
};

inline constexpr std::uint32_t kMinHeaderLength = 46;
// Longest header (from offset 2 to the checksum field) a reader takes; a bound against files
// that would have it XOR gigabytes before failing.
inline constexpr std::uint32_t kMaxHeaderLength = 65535;
inline constexpr std::size_t kInfoTextUnits = 10;
inline constexpr std::size_t kSecondTextBytes = 20;

// Checks the header of the package file: the magic "QZ", a header length of at least 46 (and
// at most kMaxHeaderLength), and the checksum byte, the XOR of every byte before the checksum
// field. True when all hold; `header` (when given) then receives its fields.
bool ReadPackageHeader(const std::string& path, PackageHeader* header = nullptr);

// The configuration block that follows the checksum field: its 16-bit length and its bytes.
// Nothing when the file cannot be read that far.
std::optional<std::string> ReadConfigurationBlock(const std::string& path,
                                                  const PackageHeader& header);

// The bytes of a package header with the given fields and configuration block, ready for the
// zip data to follow. Nothing when the code is not two bytes, the info text takes more than
// 10 UTF-16 code units, the second text is longer than 19 bytes, or the block is longer than
// 65535 bytes.
std::optional<std::string> EncodePackageHeader(std::string_view code, std::string_view infoText,
                                               std::string_view secondText,
                                               std::string_view configurationBlock);

} // namespace korvex
