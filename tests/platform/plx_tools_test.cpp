// The language library builder program, and libraries made by the standard Windows resource
// compiler and linker, read through the same reader.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "platform/plx_reader.h"
#include "plx_fixtures.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using test::Bytes;
using test::TestImage;

// Hands the raw bytes to the text-file helper as a char view of the same length, so zero bytes
// inside an image are still counted.
void Save(const std::string& path, const Bytes& bytes)
{
    test::WriteFile(path,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TestImage Gradient(int width, int height, bool withAlpha)
{
    TestImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With withAlpha, alpha ramps from 0 in column 0 to 255 in the last column; for width
            // 6, x = 2 gives 510 / 5 = 102. Otherwise every pixel is opaque.
            const std::uint32_t alpha =
                withAlpha ? static_cast<std::uint32_t>((x * 255) / (width - 1)) : 0xFF;
            // Packs alpha, red, green and blue from the top byte down; x = 2, y = 1 without alpha
            // gives red 80, green 50 and blue (2 ^ 1) * 20 = 60.
            image.pixels.push_back(
                (alpha << 24) |
                static_cast<std::uint32_t>((x * 40) << 16 | (y * 50) << 8 | (x ^ y) * 20));
        }
    }
    return image;
}

// Draws from the first `colours` entries of the twelve-entry palette, so the images suit indexed
// depths with few palette slots.
TestImage Stripes(int width, int height, int colours)
{
    const std::uint32_t palette[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00,
                                     0xFF0000FF, 0xFF808080, 0xFF123456, 0xFFFEDCBA,
                                     0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00, 0xFF404040};
    TestImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        // Adding the row number i / width shifts the pattern on each row: with width 9 and 2
        // colours, pixel 1 takes 7 % 2 = 1, and pixel 9, the first of row two, takes (63 + 1) % 2
        // = 0.
        image.pixels.push_back(palette[(i * 7 + i / width) % colours]);
    }
    return image;
}

// The bitmaps both libraries carry, by id, with the depth each is stored at.
std::map<std::uint16_t, Bytes> SampleBitmaps()
{
    // The depths run 1, 4, 8, 24 and 32; the 2-colour stripes fit a 1-bit palette and the
    // 12-colour ones fit 4- and 8-bit palettes.
    return {{301, test::BmpFile(Stripes(9, 4, 2), 1)},
            {302, test::BmpFile(Stripes(7, 5, 12), 4)},
            {303, test::BmpFile(Stripes(6, 3, 12), 8, true)},
            {304, test::BmpFile(Gradient(7, 3, false), 24)},
            {305, test::BmpFile(Gradient(6, 4, true), 32)}};
}

// One icon holds three images: an 8-bit 16 by 16, a 32-bit 32 by 32, and an entry listed as 256 by
// 256 that holds a PNG of a 48 by 48 gradient.
Bytes SampleIcon()
{
    TestImage small = Stripes(16, 16, 4);
    small.pixels[0] = 0;
    return test::IcoFile({{16, 16, 8, test::IconBitmap(small, 8)},
                          {32, 32, 32, test::IconBitmap(Gradient(32, 32, true), 32)},
                          {256, 256, 32, test::PngFile(Gradient(48, 48, true))}});
}

// Compares what the reader returns rather than file bytes, so the two builders may lay out their
// libraries differently.
void ExpectSameResources(const PlxFile& ours, const PlxFile& theirs)
{
    EXPECT_EQ(ours.LanguageId(), theirs.LanguageId());
    // Every id from 0 to 2000 is asked for, so ids missing from both files must also read back
    // alike.
    for (std::uint32_t id = 0; id <= 2000; ++id) {
        EXPECT_EQ(ours.String(id), theirs.String(id)) << "string " << id;
    }
    for (const auto& [id, bmp] : SampleBitmaps()) {
        const auto a = ours.Bitmap(id);
        const auto b = theirs.Bitmap(id);
        ASSERT_TRUE(a.has_value() && b.has_value()) << "bitmap " << id;
        EXPECT_EQ(a->pixels, b->pixels) << "bitmap " << id;
    }
    const auto a = ours.Icon(128);
    const auto b = theirs.Icon(128);
    ASSERT_TRUE(a.has_value() && b.has_value());
    // Width 48 belongs to the PNG, not to the 256 listed in the icon directory, so Icon(128) is
    // expected to return the PNG entry.
    EXPECT_EQ(a->width, 48);
    EXPECT_EQ(a->pixels, b->pixels);
}

TEST(PlxBuilderProgram, BuildsALibraryFromATextsFileAndImages)
{
    test::TempDir dir;
    test::WriteFile(dir / "strings.txt", "# comment line\n"
                                         "129\tKorvex Updater\n"
                                         "\n"
                                         "15\tfifteen\r\n"
                                         "16\ttwo\\nlines and a \\\\ backslash\n"
                                         "1104\t请先插入设备。\n");
    for (const auto& [id, bmp] : SampleBitmaps()) {
        Save(dir / ("b" + std::to_string(id) + ".bmp"), bmp);
    }
    Save(dir / "icon.ico", SampleIcon());
    // All five bitmaps are saved but only 301 and 305 are passed, so 302 must be absent from the
    // result.
    const auto result = test::RunCommand(
        {KORVEX_PLX_BUILDER, "--language", "0x0804", "--strings", dir / "strings.txt", "--bitmap",
         "301=" + dir / "b301.bmp", "--bitmap", "305=" + dir / "b305.bmp", "--icon",
         "128=" + dir / "icon.ico", "--output", dir / "zh-CN.plx"});
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const auto file = PlxFile::Open(dir / "zh-CN.plx");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->LanguageId(), 0x0804);
    EXPECT_EQ(file->String(129), "Korvex Updater");
    EXPECT_EQ(file->String(15), "fifteen");
    EXPECT_EQ(file->String(16), "two\nlines and a \\ backslash");
    EXPECT_EQ(file->String(1104), "请先插入设备。");
    EXPECT_TRUE(file->Bitmap(301).has_value());
    EXPECT_TRUE(file->Bitmap(305).has_value());
    EXPECT_FALSE(file->Bitmap(302).has_value());
    ASSERT_TRUE(file->Icon(128).has_value());
    EXPECT_EQ(file->Icon(128)->width, 48);
}

TEST(PlxBuilderProgram, RejectsBadInputWithItsLineAndWritesNothing)
{
    test::TempDir dir;
    struct Case {
        const char* content;
        const char* reason;
    };
    // Each bad file pairs with text the error output must contain: a line without a tab, an id
    // given twice, id 70000, an unknown escape, and bytes that are not valid UTF-8.
    const Case cases[] = {{"1\tone\n2 two\n", "line 2"},
                          {"1\tone\n1\tagain\n", "line 2: id 1 is given twice"},
                          {"70000\tbig\n", "line 1"},
                          {"3\tbad \\q escape\n", "line 1"},
                          {"4\t\xC3(\n", "line 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        test::WriteFile(dir / "strings.txt", c.content);
        const auto result =
            test::RunCommand({KORVEX_PLX_BUILDER, "--language", "0x0409", "--strings",
                              dir / "strings.txt", "--output", dir / "out.plx"});
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.output.find(c.reason), std::string::npos) << result.output;
        // After a failure no output file may exist, not even a partial one.
        EXPECT_FALSE(std::ifstream(dir / "out.plx").good());
    }
}

// The same texts and images as a resource script for the standard resource compiler.
constexpr const char* kResourceScript = R"(LANGUAGE 0x04, 0x02
STRINGTABLE
BEGIN
  0 "zero"
  15 "fifteen"
  16 "sixteen"
  129 "Korvex Updater"
  1104 L"\x8BF7\x5148\x63D2\x5165\x8BBE\x5907\x3002"
  1999 "tab\tand ""quotes"""
END
301 BITMAP "b301.bmp"
302 BITMAP "b302.bmp"
303 BITMAP "b303.bmp"
304 BITMAP "b304.bmp"
305 BITMAP "b305.bmp"
128 ICON "icon.ico"
1 VERSIONINFO
FILEVERSION 1,0,0,0
PRODUCTVERSION 1,0,0,0
FILETYPE 0x2
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080404B0"
    BEGIN
      VALUE "ProductName", "Korvex Updater"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0804, 1200
  END
END
)";

TEST(PlxStandardTools, LibraryFromResourceCompilerAndLinkerReadsLikeOurs)
{
    if (!test::HaveProgram("llvm-rc") || !test::HaveProgram("lld-link")) {
        GTEST_SKIP() << "llvm-rc and lld-link are needed (tools/install-deps.sh installs them)";
    }
    test::TempDir dir;
    for (const auto& [id, bmp] : SampleBitmaps()) {
        Save(dir / ("b" + std::to_string(id) + ".bmp"), bmp);
    }
    Save(dir / "icon.ico", SampleIcon());
    test::WriteFile(dir / "lang.rc", kResourceScript);
    // Both tools run inside the temporary folder, so the relative names in the script and on the
    // command line resolve there.
    auto result = test::RunCommand({"llvm-rc", "/fo", "lang.res", "lang.rc"}, dir.Path().string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Links the compiled resources alone into an x86 DLL with no entry point, the file the reader
    // then opens as theirs.plx.
    result = test::RunCommand(
        {"lld-link", "/dll", "/noentry", "/machine:x86", "/out:theirs.plx", "lang.res"},
        dir.Path().string());
    ASSERT_EQ(result.exitCode, 0) << result.output;

    // The C++ escapes for id 1999 match the script's \t and doubled quotes, so both libraries hold
    // the same text.
    test::WriteLibrary(dir / "ours.plx", 0x0804,
                       {{0, "zero"},
                        {15, "fifteen"},
                        {16, "sixteen"},
                        {129, "Korvex Updater"},
                        {1104, "请先插入设备。"},
                        {1999, "tab\tand \"quotes\""}},
                       SampleBitmaps(), {{128, SampleIcon()}});
    const auto ours = PlxFile::Open(dir / "ours.plx");
    const auto theirs = PlxFile::Open(dir / "theirs.plx");
    ASSERT_TRUE(ours.has_value());
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(theirs->LanguageId(), 0x0804);
    // Checks on the linker's library alone, so a wrong language or a misread wide string shows
    // here before the side-by-side comparison.
    EXPECT_EQ(theirs->String(1104), "请先插入设备。");
    ExpectSameResources(*ours, *theirs);
}

} // namespace
} // namespace korvex::platform
