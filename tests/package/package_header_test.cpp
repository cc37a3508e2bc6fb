/*
 * Tests the package header that comes before the zip data. From these tests the layout is: magic
 * "QZ" and a two-character code; a little-endian header length (46 for the basic fields) at byte
 * 4; the UTF-16LE info text at byte 8; and the second text at byte 28. Then comes a two-byte
 * checksum at length + 2 whose low byte is the XOR of every byte before it. After that is a
 * two-byte block length and the configuration block. ReadPackageHeader checks the header;
 * ReadConfigurationBlock then reads the block using the offsets in the header it returned.
 */
#include "package/package_header.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvex {
namespace {

using test::TempDir;
using test::WriteFile;

std::string Header(const std::string& block = "")
{
    // The info text is 8 UTF-16 units, under the 10 the encoder allows.
    return EncodePackageHeader("en", "\u4e2d\u6587 Info!", "second", block).value();
}

// Recomputes the checksum byte after a change to the bytes before it.
void FixChecksum(std::string& bytes, std::size_t checksumOffset)
{
    // XOR of every byte before the checksum, written only to the checksum's low byte, the only
    // byte that is checked.
    unsigned char sum = 0;
    for (std::size_t i = 0; i < checksumOffset; ++i) {
        sum ^= static_cast<unsigned char>(bytes[i]);
    }
    bytes[checksumOffset] = static_cast<char>(sum);
}

TEST(PackageHeaderTest, EncodedHeaderReadsBackWithItsFields)
{
    TempDir dir;
    const std::string block(1000, 'c'); // longer than the 768 bytes older readers buffered
    WriteFile(dir / "p.zip", Header(block) + "zip data");
    PackageHeader header;
    ASSERT_TRUE(ReadPackageHeader(dir / "p.zip", &header));
    EXPECT_EQ(header.code, "en");
    // 46 is the length field of a header with no extra bytes.
    EXPECT_EQ(header.headerLength, 46u);
    EXPECT_EQ(header.infoText, "\u4e2d\u6587 Info!");
    EXPECT_EQ(header.secondText, "second");
    EXPECT_EQ(ReadConfigurationBlock(dir / "p.zip", header), block);
}

TEST(PackageHeaderTest, LayoutOfTheFixedFields)
{
    const std::string bytes = Header("xy");
    // 48 header bytes, 2 checksum bytes, 2 bytes for the block length and the 2 block bytes.
    ASSERT_EQ(bytes.size(), 48u + 2 + 2 + 2);
    EXPECT_EQ(bytes.substr(0, 4), "QZen");
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x2E\0\0\0", 4));
    EXPECT_EQ(bytes.substr(8, 4), "\x2D\x4E\x87\x65"); // UTF-16LE of the first two characters
    EXPECT_EQ(bytes.substr(28, 7), std::string("second\0", 7));
    EXPECT_EQ(bytes.substr(49, 5), std::string("\0\x02\0xy", 5)); // high checksum byte, M, block
}

TEST(PackageHeaderTest, FurtherHeaderBytesAreSkippedAndCoveredByTheChecksum)
{
    TempDir dir;
    std::string bytes = Header("block");
    // Four extra header bytes move the checksum from 48 to 52, and the length field becomes 50 to
    // match.
    bytes.insert(48, "more");
    bytes[4] = 50;
    FixChecksum(bytes, 52);
    WriteFile(dir / "p.zip", bytes);
    PackageHeader header;
    ASSERT_TRUE(ReadPackageHeader(dir / "p.zip", &header));
    EXPECT_EQ(header.ChecksumOffset(), 52u);
    EXPECT_EQ(ReadConfigurationBlock(dir / "p.zip", header), "block");

    // Byte 49 now holds the inserted bytes that the checksum covers, not the unchecked high
    // checksum byte, so flipping it fails.
    bytes[49] ^= 1;
    WriteFile(dir / "p.zip", bytes);
    EXPECT_FALSE(ReadPackageHeader(dir / "p.zip"));
}

TEST(PackageHeaderTest, RefusesDamagedOrForeignHeaders)
{
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
    };
    const std::vector<Case> cases = {
        {"wrong magic", [](std::string& b) { b[1] = 'X'; }},
        {"lower-case magic", [](std::string& b) { b[0] = 'q'; }},
        {"length 45", [](std::string& b) { b[4] = 45; }},
        {"length beyond the limit",
         [](std::string& b) {
             // Setting byte 6 adds 65536 to the length; the zeros and the fixed checksum leave
             // that length as the only reason to refuse.
             b[6] = 1;
             b.insert(48, std::string(65536, '\0'));
             FixChecksum(b, 48 + 65536);
         }},
        {"checksum off by one bit", [](std::string& b) { b[48] ^= 0x01; }},
        {"info text changed", [](std::string& b) { b[12] ^= 0x40; }},
        {"cut inside the texts", [](std::string& b) { b.resize(30); }},
        {"cut before the checksum", [](std::string& b) { b.resize(48); }},
        {"length pointing past the end", [](std::string& b) { b[4] = 100; }},
        {"a zip file", [](std::string& b) { b = "PK\x03\x04 and more bytes than a header"; }},
        {"empty", [](std::string& b) { b.clear(); }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string bytes = Header("block");
        c.change(bytes);
        WriteFile(dir / "p.zip", bytes);
        EXPECT_FALSE(ReadPackageHeader(dir / "p.zip")) << c.what;
    }
    EXPECT_FALSE(ReadPackageHeader(dir / "missing.zip"));
    // A folder is refused like a missing file.
    EXPECT_FALSE(ReadPackageHeader(dir.Path().string())) << "a folder";
}

TEST(PackageHeaderTest, HighChecksumByteIsNotChecked)
{
    TempDir dir;
    std::string bytes = Header();
    // This changes byte 49, the high checksum byte, which is not compared.
    bytes[49] = '\x5A';
    WriteFile(dir / "p.zip", bytes);
    EXPECT_TRUE(ReadPackageHeader(dir / "p.zip"));
}

TEST(PackageHeaderTest, ConfigurationBlockCutShortIsNotRead)
{
    TempDir dir;
    const std::string bytes = Header(std::string(300, 'b'));
    // The header is whole but the 300-byte block is one byte short, so it reads as nullopt instead
    // of a shorter block.
    WriteFile(dir / "p.zip", bytes.substr(0, bytes.size() - 1));
    PackageHeader header;
    ASSERT_TRUE(ReadPackageHeader(dir / "p.zip", &header));
    EXPECT_EQ(ReadConfigurationBlock(dir / "p.zip", header), std::nullopt);
}

TEST(PackageHeaderTest, EncodingRefusesFieldsThatDoNotFit)
{
    // The limits are a code of exactly two characters, an info text of at most 10 characters, a
    // second text of at most 19 characters and a block of at most 65535 bytes.
    EXPECT_TRUE(EncodePackageHeader("EN", "0123456789", std::string(19, 's'), ""));
    EXPECT_FALSE(EncodePackageHeader("E", "", "", ""));
    EXPECT_FALSE(EncodePackageHeader("ENG", "", "", ""));
    EXPECT_FALSE(EncodePackageHeader("EN", "01234567890", "", ""));
    EXPECT_FALSE(EncodePackageHeader("EN", "", std::string(20, 's'), ""));
    EXPECT_FALSE(EncodePackageHeader("EN", "", "", std::string(65536, 'b')));
    EXPECT_TRUE(EncodePackageHeader("EN", "", "", std::string(65535, 'b')));
}

} // namespace
} // namespace korvex
