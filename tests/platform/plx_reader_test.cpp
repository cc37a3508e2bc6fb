/*
 * Round-trips strings, bitmaps and icons through the fixture writers and PlxFile, expecting each
 * lookup to give back what was written and absent ids to give nothing. The hostile cases start
 * from a builder-made library, or from hand-built resource bytes. They patch fixed offsets of its
 * PE headers, resource directories or resource data, then require Open either to refuse the file
 * or to open it with the damaged lookups empty. Those offsets depend on the builder's layout for a
 * single resource.
 */
#include "platform/plx_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pe_writer.h"
#include "resource_content.h"
#include "plx_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using test::Bytes;
using test::TestImage;

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                        kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// Five pixels wide so that rows need padding at every depth.
TestImage TwoColourImage()
{
    // White and black only, so the same image fits the two-entry 1-bit palette.
    return {5,
            3,
            {kBlack, kWhite, kBlack, kWhite, kWhite, kWhite, kWhite, kBlack, kBlack, kBlack, kBlack,
             kBlack, kBlack, kBlack, kWhite}};
}

TestImage ColourImage()
{
    // Five colours whose channels are only 0x00 or 0xFF; the 4, 8 and 16-bit cases all expect
    // these pixels back unchanged.
    return {5,
            3,
            {kRed, kGreen, kBlue, kWhite, kBlack, kBlue, kBlack, kRed, kGreen, kWhite, kWhite,
             kWhite, kBlack, kRed, kRed}};
}

TestImage TranslucentImage()
{
    // Alpha values include 0, partial values and 0xFF, with colour bits kept under zero alpha, to
    // test that 32-bit alpha survives as written.
    return {5,
            2,
            {0x80FF0000, 0x00000000, 0xFF00FF00, 0x400000FF, 0xFFFFFFFF, 0x10101010, 0xFF123456,
             0x00000000, 0xC0ABCDEF, 0x80808080}};
}

std::string SaveBytes(const test::TempDir& dir, const std::string& name, const Bytes& bytes)
{
    // The file name is fixed per call, so a second save with the same name overwrites the first.
    const std::string path = dir / name;
    test::WriteFile(path,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return path;
}

void ExpectImage(const std::optional<ResourceImage>& actual, const TestImage& expected)
{
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(actual->width, expected.width);
    EXPECT_EQ(actual->height, expected.height);
    EXPECT_EQ(actual->pixels, expected.pixels);
}

TEST(PlxReaderRoundTrip, StringsAcrossBlockBoundariesIncludingChinese)
{
    test::TempDir dir;
    // 15 and 16 sit on either side of a 16-id block boundary, 65535 is the highest id, 1104 checks
    // UTF-8 text that is not ASCII, and 200 checks an embedded newline.
    const std::map<std::uint16_t, std::string> texts = {{0, "zero"},
                                                        {15, "fifteen"},
                                                        {16, "sixteen"},
                                                        {129, "Korvex Updater"},
                                                        {1104, "中文说明：请插入设备"},
                                                        {65535, "last"},
                                                        {200, "line one\nline two"}};
    test::WriteLibrary(dir / "zh.plx", 0x0804, texts);

    const auto file = PlxFile::Open(dir / "zh.plx");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->LanguageId(), 0x0804);
    for (const auto& [id, text] : texts) {
        EXPECT_EQ(file->String(id), text) << "id " << id;
    }
    // Neighbours in the same block and ids of blocks that do not exist have no text.
    for (std::uint32_t id : {1u, 14u, 17u, 1103u, 1105u, 5000u, 70000u}) {
        EXPECT_FALSE(file->String(id).has_value()) << "id " << id;
    }
}

TEST(PlxReaderRoundTrip, BitmapsOfEveryDepthDecodeToTheirPixels)
{
    struct Case {
        const char* name;
        TestImage image;
        int bitCount;
        bool topDown;
        bool bitfields;
    };
    const TestImage translucent = TranslucentImage();
    TestImage opaque = translucent;
    for (std::uint32_t& p : opaque.pixels) {
        // A copy of translucent with full alpha, for depths that carry no alpha: 24 bits, and 32
        // bits written without it.
        p |= 0xFF000000;
    }
    const Case cases[] = {
        {"1 bit", TwoColourImage(), 1, false, false},
        {"1 bit top-down", TwoColourImage(), 1, true, false},
        {"4 bits", ColourImage(), 4, false, false},
        {"8 bits", ColourImage(), 8, true, false},
        {"16 bits 5-6-5", ColourImage(), 16, false, false},
        {"24 bits", opaque, 24, false, false},
        {"24 bits top-down", opaque, 24, true, false},
        {"32 bits with alpha", translucent, 32, false, false},
        {"32 bits bit fields", translucent, 32, true, true},
        {"32 bits without alpha are opaque", opaque, 32, false, false},
    };
    test::TempDir dir;
    std::map<std::uint16_t, Bytes> bitmaps;
    std::uint16_t id = 300;
    for (const Case& c : cases) {
        TestImage source = c.image;
        // The source keeps zero in every alpha byte while the expected image stays opaque, so the
        // reader must treat an all-zero alpha channel as fully opaque.
        if (std::strcmp(c.name, "32 bits without alpha are opaque") == 0) {
            for (std::uint32_t& p : source.pixels) {
                p &= 0x00FFFFFF; // writers that leave the fourth byte zero
            }
        }
        // Ids run from 300 in case order, and the check loop below restarts at 300 to pair them
        // up.
        bitmaps[id++] = test::BmpFile(source, c.bitCount, c.topDown, c.bitfields);
    }
    test::WriteLibrary(dir / "bitmaps.plx", 0x0409, {}, bitmaps);
    const auto file = PlxFile::Open(dir / "bitmaps.plx");
    ASSERT_TRUE(file.has_value());
    id = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectImage(file->Bitmap(id++), c.image);
    }
    // id is now one past the last case, an id that was never written.
    EXPECT_FALSE(file->Bitmap(id).has_value());
}

TEST(PlxReaderRoundTrip, IconGivesItsLargestImageWithTransparency)
{
    TestImage small = ColourImage();
    small.pixels[0] = 0; // a transparent corner, carried by the AND mask
    TestImage big = TranslucentImage();
    const Bytes ico = test::IcoFile(
        {{5, 3, 8, test::IconBitmap(small, 8)}, {5, 2, 32, test::IconBitmap(big, 32)}});
    TestImage png{6, 5, {}};
    // Every third pixel has zero alpha but keeps its colour bits, and the expected pixels keep
    // them as well.
    for (int i = 0; i < 30; ++i) {
        png.pixels.push_back(static_cast<std::uint32_t>(i * 0x07050301u) |
                             (i % 3 == 0 ? 0u : 0xFF000000u));
    }
    const Bytes pngIco =
        test::IcoFile({{5, 3, 4, test::IconBitmap(small, 4)}, {256, 256, 32, test::PngFile(png)}});
    TestImage palettePng = ColourImage();
    // A zero pixel in the palette PNG, carried only by its tRNS entry.
    palettePng.pixels[4] = 0x00000000;
    const Bytes palettePngIco = test::IcoFile({{256, 256, 8, test::PngFile(palettePng, true)}});
    // A 4-bit icon has no alpha, so the transparent corner can come only from the AND mask.
    const Bytes maskOnlyIco = test::IcoFile({{5, 3, 4, test::IconBitmap(small, 4)}});

    test::TempDir dir;
    test::WriteLibrary(dir / "icons.plx", 0x0409, {}, {},
                       {{128, ico}, {129, pngIco}, {130, palettePngIco}, {131, maskOnlyIco}});
    const auto file = PlxFile::Open(dir / "icons.plx");
    ASSERT_TRUE(file.has_value());
    // Same width: the deeper image wins.
    ExpectImage(file->Icon(128), big);
    ExpectImage(file->Icon(129), png);
    ExpectImage(file->Icon(130), palettePng);
    ExpectImage(file->Icon(131), small);
    EXPECT_FALSE(file->Icon(132).has_value());
    EXPECT_FALSE(file->Bitmap(128).has_value()) << "bitmaps and icons are separate";
}

TEST(PlxReader, RefusesFilesThatAreNotResourceLibraries)
{
    test::TempDir dir;
    test::WriteFile(dir / "text.plx",
                    "just some text, no PE file here at all, not even close......");
    EXPECT_FALSE(PlxFile::Open(dir / "text.plx").has_value());
    EXPECT_FALSE(PlxFile::Open(dir / "missing.plx").has_value());
    // A PE file without a resource section.
    Bytes noResources = tools::BuildResourceDll({});
    noResources[0x80 + 24 + 96 + 16] = 0; // the resource directory's address
    noResources[0x80 + 24 + 96 + 17] = 0;
    EXPECT_FALSE(PlxFile::Open(SaveBytes(dir, "empty.plx", noResources)).has_value());
}

TEST(PlxReader, LibraryWithoutVersionResourceHasLanguageZero)
{
    test::TempDir dir;
    const auto strings = tools::StringTableResources({{5, "five"}}, 0x0409);
    const auto file = PlxFile::Open(SaveBytes(dir, "nover.plx", tools::BuildResourceDll(strings)));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->LanguageId(), 0);
    EXPECT_EQ(file->String(5), "five");
}

// Offsets in a file that the builder made from exactly one resource: the root directory at
// 0x200 with its one entry at 0x210, the type directory's entry at 0x228, the name
// directory's entry at 0x240, the data entry at 0x248.
constexpr std::size_t kSectionHeader = 0x80 + 4 + 20 + 224;
constexpr std::size_t kRootEntryCount = 0x200 + 14;
constexpr std::size_t kTypeEntryTarget = 0x200 + 0x2C;
constexpr std::size_t kDataEntryRva = 0x200 + 0x48;
constexpr std::size_t kDataEntrySize = 0x200 + 0x4C;

// Little-endian overwrite of four bytes in place; at must leave room for all four.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

Bytes StringBlock6()
{
    // Block 6 holds ids 80 .. 95; give 81 and 85 texts.
    return tools::BuildResourceDll(tools::StringTableResources({{81, "a"}, {85, "bee"}}, 0x0409));
}

Bytes SingleResource(std::uint16_t type, std::uint16_t id, Bytes data)
{
    // One resource in US English, for type and id, so its offsets follow the layout described
    // above.
    return tools::BuildResourceDll({{type, id, 0x0409, std::move(data)}});
}

Bytes BitmapHeader(std::int32_t width, std::int32_t height, int bitCount, std::uint32_t colours,
                   std::size_t pixelBytes)
{
    // Only the size, width, height, planes, bit count and colour count fields are set. Compression
    // stays 0, and pixelBytes zero bytes follow the header with no palette.
    Bytes dib(40 + pixelBytes, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, static_cast<std::uint32_t>(width));
    Put32(dib, 8, static_cast<std::uint32_t>(height));
    dib[12] = 1;
    dib[14] = static_cast<std::uint8_t>(bitCount);
    Put32(dib, 32, colours);
    return dib;
}

// opens is the required result of Open. check runs only on a file that opened, and only when one
// is given.
struct HostileCase {
    const char* name;
    Bytes file;
    bool opens;
    std::function<void(const PlxFile&)> check;
};

std::vector<HostileCase> HostileCases()
{
    auto nothingAt85 = [](const PlxFile& f) { EXPECT_FALSE(f.String(85).has_value()); };
    auto noBitmap = [](const PlxFile& f) { EXPECT_FALSE(f.Bitmap(1).has_value()); };
    auto noIcon = [](const PlxFile& f) { EXPECT_FALSE(f.Icon(1).has_value()); };
    auto languageZero = [](const PlxFile& f) { EXPECT_EQ(f.LanguageId(), 0); };
    std::vector<HostileCase> cases;

    const Bytes base = StringBlock6();
    cases.push_back({"empty file", {}, false, {}});
    // 64 bytes hold only the DOS header; the PE header at 0x80 is gone.
    cases.push_back({"DOS header only", Bytes(base.begin(), base.begin() + 64), false, {}});
    Bytes farHeader = base;
    // 0x3C holds the PE header's file offset, pointed far beyond the file.
    Put32(farHeader, 0x3C, 0xFFFFFFF0);
    cases.push_back({"PE header offset past the end", farHeader, false, {}});
    // The file ends 20 bytes into the first section header, before its raw-data pointer.
    cases.push_back({"section table cut off",
                     Bytes(base.begin(), base.begin() + kSectionHeader + 20),
                     false,
                     {}});
    Bytes farSection = base;
    // Offset 20 in a section header is the pointer to the section's raw data.
    Put32(farSection, kSectionHeader + 20, 0x7FFFFFF0);
    cases.push_back({"section data past the end", farSection, false, {}});
    Bytes manySections = base;
    // The section count follows the 4-byte PE signature and the 2-byte machine field.
    manySections[0x80 + 6] = 0xFF;
    manySections[0x80 + 7] = 0xFF;
    cases.push_back({"65535 sections claimed", manySections, false, {}});

    cases.push_back({"truncated inside the directories",
                     Bytes(base.begin(), base.begin() + 0x200 + 0x44), true, nothingAt85});
    cases.push_back({"truncated inside the string data",
                     Bytes(base.begin(), base.begin() + 0x200 + 0x5A), true,
                     [](const PlxFile& f) { EXPECT_FALSE(f.String(85).has_value()); }});
    Bytes farData = base;
    Put32(farData, kDataEntryRva, 0x7FFFF000);
    cases.push_back({"data address past the end", farData, true, nothingAt85});
    Bytes hugeData = base;
    Put32(hugeData, kDataEntrySize, 0xFFFFFF00);
    cases.push_back({"data size past the end", hugeData, true, nothingAt85});
    Bytes loop = base;
    Put32(loop, kTypeEntryTarget, 0x80000000); // the type's directory is the root again
    cases.push_back({"directory that loops back to the root", loop, true, nothingAt85});
    Bytes deepLoop = base;
    Put32(deepLoop, 0x200 + 0x44, 0x80000030); // the name's language directory is itself
    cases.push_back({"directory that points at itself", deepLoop, true, nothingAt85});
    Bytes manyEntries = base;
    manyEntries[kRootEntryCount] = 0xFF;
    manyEntries[kRootEntryCount + 1] = 0xFF;
    // The root claims 65535 entries while only one fits. Lookups must stop at the section's end
    // yet still find the real first entry, so 85 keeps its text.
    cases.push_back({"entry count beyond the section", manyEntries, true,
                     [](const PlxFile& f) { EXPECT_EQ(f.String(85), "bee"); }});

    // Hand-built block 6: five empty entries for ids 80 to 84, then length-prefixed UTF-16
    // entries. Ids 87 to 95 are missing from the data altogether.
    Bytes shortBlock;
    for (int i = 0; i < 5; ++i) {
        shortBlock.insert(shortBlock.end(), {0, 0});
    }
    shortBlock.insert(shortBlock.end(), {1, 0, 'x', 0});           // id 85
    shortBlock.insert(shortBlock.end(), {100, 0, 'y', 0, 'z', 0}); // id 86 claims 100 units
    cases.push_back({"string block shorter than it claims", SingleResource(6, 6, shortBlock), true,
                     [](const PlxFile& f) {
                         EXPECT_EQ(f.String(85), "x");
                         EXPECT_FALSE(f.String(86).has_value());
                         EXPECT_FALSE(f.String(95).has_value());
                     }});

    // Claimed sizes with only 64 bytes of pixels. The cases cover a pixel count beyond any
    // reasonable buffer, a negative width, INT32_MIN (whose negation overflows), too few pixel
    // bytes, and palettes too large or beyond the data.
    cases.push_back({"bitmap of 100000 x 100000 pixels",
                     SingleResource(2, 1, BitmapHeader(100000, 100000, 32, 0, 64)), true,
                     noBitmap});
    cases.push_back({"bitmap with a negative width",
                     SingleResource(2, 1, BitmapHeader(-4, 4, 24, 0, 64)), true, noBitmap});
    cases.push_back({"bitmap with the most negative height",
                     SingleResource(2, 1, BitmapHeader(4, INT32_MIN, 24, 0, 64)), true, noBitmap});
    cases.push_back({"bitmap pixels shorter than claimed",
                     SingleResource(2, 1, BitmapHeader(64, 64, 24, 0, 100)), true, noBitmap});
    cases.push_back({"palette larger than the depth allows",
                     SingleResource(2, 1, BitmapHeader(2, 2, 1, 3, 64)), true, noBitmap});
    cases.push_back({"palette beyond the data", SingleResource(2, 1, BitmapHeader(2, 2, 8, 0, 16)),
                     true, noBitmap});
    Bytes hugeHeader = BitmapHeader(2, 2, 24, 0, 64);
    Put32(hugeHeader, 0, 0xFFFFFFF0);
    cases.push_back(
        {"bitmap header size past the data", SingleResource(2, 1, hugeHeader), true, noBitmap});

    // Icon directory header: reserved 0, type 1, and a count of 65535 with no entries following.
    Bytes lyingGroup = {0, 0, 1, 0, 0xFF, 0xFF};
    cases.push_back(
        {"icon group listing 65535 images", SingleResource(14, 1, lyingGroup), true, noIcon});
    Bytes pngHeader = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0, 0,
                       13,   'I',  'H', 'D', 'R',  0,    0,    0x7F, 0xFF, 0, 0,
                       0x7F, 0xFF, 8,   6,   0,    0,    0,    0,    0,    0, 0};
    const auto pngIcon = [](Bytes png) {
        // A group of one entry: size 0 (256), planes 1, 32 bits, 33 bytes, image id 2. The 33
        // bytes match the bare header PNG: signature, one IHDR chunk of 13 bytes and its CRC.
        Bytes group = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 33, 0, 0, 0, 2, 0};
        return tools::BuildResourceDll({{std::uint16_t{14}, std::uint16_t{1}, 0x0409, group},
                                        {std::uint16_t{3}, std::uint16_t{2}, 0x0409, png}});
    };
    cases.push_back({"PNG icon of 32767 x 32767 pixels", pngIcon(pngHeader), true, noIcon});
    Bytes damagedPng = test::PngFile(ColourImage());
    // 20 bytes from the end falls before the IDAT CRC and the 12-byte IEND chunk.
    damagedPng[damagedPng.size() - 20] ^= 0x01; // in the compressed data: its CRC no longer fits
    cases.push_back({"PNG icon with damaged data", pngIcon(damagedPng), true, noIcon});

    cases.push_back(
        {"version block of length zero", SingleResource(16, 1, Bytes(64, 0)), true, languageZero});
    Bytes endlessKey(64, 'A');
    // The block claims 64 bytes, and the key of 'A' bytes has no zero terminator within them.
    endlessKey[0] = 64;
    endlessKey[1] = 0;
    cases.push_back({"version key without its terminator", SingleResource(16, 1, endlessKey), true,
                     languageZero});
    return cases;
}

TEST(PlxReaderHostile, DamagedFilesAreRefusedOrYieldNothing)
{
    test::TempDir dir;
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        // Each case reuses one file name, so each save replaces the previous case's file.
        const auto file = PlxFile::Open(SaveBytes(dir, "hostile.plx", c.file));
        ASSERT_EQ(file.has_value(), c.opens);
        if (file && c.check) {
            c.check(*file);
        }
    }
}

} // namespace
} // namespace korvex::platform
