/*
 * Reads, checks and writes the header at the start of a package file. It has a 48-byte fixed part
 * starting with "QZ": a two-byte code, a 32-bit little-endian header length, a UTF-16LE info text
 * and a zero-padded second text. Optional further bytes up to the header length follow, then a
 * two-byte checksum field, a two-byte block length and the configuration block. ReadPackageHeader
 * checks the magic, the length range and the XOR checksum before it fills the header, and
 * ReadConfigurationBlock uses that header to find the block. EncodePackageHeader builds the same
 * layout with no further bytes.
 */
#include "package/package_header.h"

#include "platform/byte_view.h"
#include "platform/code_page.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace korvex {
namespace {

constexpr std::size_t kFixedPart = 48; // magic, code, length, info text, second text

// XORs the bytes into `start`, so calls chain: the fixed part's result becomes the start for the
// further bytes. Starting from 0, 'Q' (0x51) and 'Z' (0x5A) give 0x0B.
unsigned char Xor(const unsigned char* bytes, std::size_t length, unsigned char start)
{
    for (std::size_t i = 0; i < length; ++i) {
        start ^= bytes[i];
    }
    return start;
}

// Reads at most kInfoTextUnits little-endian UTF-16 units, stops at the first zero unit and
// converts the result to UTF-8.
std::string InfoTextOf(const unsigned char* field)
{
    std::u16string units;
    for (std::size_t i = 0; i < kInfoTextUnits; ++i) {
        const auto unit = static_cast<char16_t>(platform::LoadLe16(field + 2 * i));
        if (unit == 0) {
            break;
        }
        units += unit;
    }
    return platform::Utf16ToUtf8(units);
}

// Gives the bytes before the first zero, or all `length` bytes when none is zero.
std::string UpToZero(const unsigned char* bytes, std::size_t length)
{
    const auto* end = std::find(bytes, bytes + length, 0);
    return std::string(bytes, end);
}

// Appends the low `bytes` bytes of the value, least significant first: 0x1234 with 2 gives 0x34,
// then 0x12.
void AppendLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

bool ReadPackageHeader(const std::string& path, PackageHeader* header)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char fixed[kFixedPart];
    // Only the first two bytes are checked as magic. A file shorter than four bytes fails here.
    if (!file.read(reinterpret_cast<char*>(fixed), 4) || fixed[0] != 'Q' || fixed[1] != 'Z') {
        return false;
    }
    if (!file.read(reinterpret_cast<char*>(fixed + 4), kFixedPart - 4)) {
        return false;
    }
    // The length is range-checked before it sizes the vector, so a length below the minimum cannot
    // underflow and a large one cannot force a huge allocation.
    const std::uint32_t headerLength = platform::LoadLe32(fixed + 4);
    if (headerLength < kMinHeaderLength || headerLength > kMaxHeaderLength) {
        return false;
    }
    // Bytes between the fixed part and the checksum field are covered by the checksum only.
    std::vector<unsigned char> further(headerLength - kMinHeaderLength);
    unsigned char checksum[2];
    if (!file.read(reinterpret_cast<char*>(further.data()),
                   static_cast<std::streamsize>(further.size())) ||
        !file.read(reinterpret_cast<char*>(checksum), 2)) {
        return false;
    }
    // Only the first checksum byte is compared; the second is read but not checked.
    const unsigned char sum = Xor(further.data(), further.size(), Xor(fixed, kFixedPart, 0));
    if (sum != checksum[0]) {
        return false;
    }
    // A null header makes the call a check only.
    if (header != nullptr) {
        // The code sits at offset 2, the info text at 8 and the second text at 28 of the fixed
        // part.
        header->code = UpToZero(fixed + 2, 2);
        header->headerLength = headerLength;
        header->infoText = InfoTextOf(fixed + 8);
        header->secondText = UpToZero(fixed + 28, kSecondTextBytes);
    }
    return true;
}

std::optional<std::string> ReadConfigurationBlock(const std::string& path,
                                                  const PackageHeader& header)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char length[2];
    // The block's 16-bit length follows the two checksum bytes. A failed seek or a file that ends
    // early gives nullopt.
    if (!file.seekg(static_cast<std::streamoff>(header.ChecksumOffset() + 2)) ||
        !file.read(reinterpret_cast<char*>(length), 2)) {
        return std::nullopt;
    }
    // A zero length gives an empty block, which is returned as a value, not as nullopt.
    std::string block(platform::LoadLe16(length), '\0');
    if (!file.read(block.data(), static_cast<std::streamsize>(block.size()))) {
        return std::nullopt;
    }
    return block;
}

std::optional<std::string> EncodePackageHeader(std::string_view code, std::string_view infoText,
                                               std::string_view secondText,
                                               std::string_view configurationBlock)
{
    const std::u16string info = platform::Utf8ToUtf16(infoText);
    // The code must be exactly two bytes and the info text must fit its field in UTF-16 units. The
    // second text must leave at least one zero byte in its field, and the block must fit a 16-bit
    // length.
    if (code.size() != 2 || info.size() > kInfoTextUnits || secondText.size() >= kSecondTextBytes ||
        configurationBlock.size() > 0xFFFF) {
        return std::nullopt;
    }
    std::string out = "QZ";
    out += code;
    // Writing the minimum length means no further bytes come before the checksum, so the reader's
    // XOR covers only the fixed part.
    AppendLe(out, kMinHeaderLength, 4);
    for (std::size_t i = 0; i < kInfoTextUnits; ++i) {
        AppendLe(out, i < info.size() ? info[i] : 0, 2);
    }
    out += secondText;
    out.append(kSecondTextBytes - secondText.size(), '\0');
    const unsigned char checksum =
        Xor(reinterpret_cast<const unsigned char*>(out.data()), out.size(), 0);
    // The checksum goes in as two little-endian bytes, so the second byte is always zero.
    AppendLe(out, checksum, 2);
    AppendLe(out, static_cast<std::uint32_t>(configurationBlock.size()), 2);
    out += configurationBlock;
    return out;
}

} // namespace korvex
