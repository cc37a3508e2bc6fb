// The language libraries the build makes from lang/: every id the pages ask for has a text in
// every language, and the images have the sizes the pages are laid out for.

#include "platform/plx_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace korvex::platform {
namespace {

struct Library {
    const char* file;
    std::uint16_t language;
    const char* fontFace;
};

constexpr Library kLibraries[] = {{"en-US.plx", 0x0409, "DejaVu Sans"},
                                  {"zh-CN.plx", 0x0804, "WenQuanYi Micro Hei"}};

std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = first; id <= last; ++id) {
        ids.push_back(id);
    }
    return ids;
}

// The string ids each part of the program asks the library for.
std::vector<std::uint32_t> RequiredStringIds()
{
    std::vector<std::vector<std::uint32_t>> groups = {
        {129, 229},                                      // main window, splash window
        {131, 143, 158, 159},                            // every page
        {167, 168, 169, 206, 170, 223, 224},             // start page
        {142, 157, 189, 198, 200, 207, 228, 1140, 1163}, // online update page
        Range(172, 175),
        Range(177, 181),
        Range(183, 187),
        Range(191, 194),
        Range(202, 205),
        Range(212, 218),
        Range(220, 222),
        Range(225, 227),
        {130, 1104},
        Range(132, 134),
        Range(138, 141),
        Range(144, 146),
        Range(150, 154), // local
        Range(1130, 1132),
        Range(1150, 1160), // why a package could not be installed
        {147, 219},
        Range(206, 211), // deletion page
    };
    std::vector<std::uint32_t> ids;
    for (const auto& group : groups) {
        ids.insert(ids.end(), group.begin(), group.end());
    }
    return ids;
}

std::optional<PlxFile> OpenShipped(const Library& library)
{
    const char* binDir = std::getenv("KORVEX_TEST_BIN_DIR");
    return PlxFile::Open(std::string(binDir ? binDir : ".") + "/" + library.file);
}

TEST(ShippedLanguageLibraries, EveryRequiredTextExistsInEveryLanguage)
{
    for (const Library& library : kLibraries) {
        SCOPED_TRACE(library.file);
        const auto file = OpenShipped(library);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->LanguageId(), library.language);
        for (std::uint32_t id : RequiredStringIds()) {
            const auto text = file->String(id);
            EXPECT_TRUE(text.has_value() && !text->empty()) << "string " << id;
        }
        EXPECT_EQ(file->String(143), library.fontFace);
        EXPECT_EQ(file->String(219).value_or("").front(), ' ') << "the suffix follows a name";
        for (std::uint32_t link : {158u, 159u}) {
            const std::string target = file->String(link).value_or("");
            EXPECT_EQ(target.rfind("https://", 0), 0u) << target;
            EXPECT_NE(target.find(".example/"), std::string::npos) << target;
        }
    }
}

TEST(ShippedLanguageLibraries, BothLanguagesDefineTheSameIds)
{
    const auto english = OpenShipped(kLibraries[0]);
    const auto chinese = OpenShipped(kLibraries[1]);
    ASSERT_TRUE(english.has_value() && chinese.has_value());
    for (std::uint32_t id = 0; id <= 2000; ++id) {
        EXPECT_EQ(english->String(id).has_value(), chinese->String(id).has_value()) << id;
    }
}

TEST(ShippedLanguageLibraries, ImagesHaveTheirLayoutSizes)
{
    struct Image {
        std::uint32_t id;
        int width;
        int height;
    };
    const Image bitmaps[] = {{331, 760, 536}, {141, 360, 220}, {142, 32, 32}, {143, 32, 32},
                             {144, 32, 32},   {145, 32, 32},   {332, 32, 32}};
    const std::uint32_t buttonColour = 0xFFEDF0F5; // the buttons' own background
    for (const Library& library : kLibraries) {
        SCOPED_TRACE(library.file);
        const auto file = OpenShipped(library);
        ASSERT_TRUE(file.has_value());
        for (const Image& expected : bitmaps) {
            const auto bitmap = file->Bitmap(expected.id);
            ASSERT_TRUE(bitmap.has_value()) << "bitmap " << expected.id;
            EXPECT_EQ(bitmap->width, expected.width);
            EXPECT_EQ(bitmap->height, expected.height);
            if (expected.width == 32) {
                // Buttons copy their image opaque: its edge must match the button.
                EXPECT_EQ(bitmap->pixels.front(), buttonColour) << "bitmap " << expected.id;
                EXPECT_EQ(bitmap->pixels.back(), buttonColour) << "bitmap " << expected.id;
            }
        }
        const auto background = file->Bitmap(331);
        ASSERT_TRUE(background.has_value());
        // Light content area for black text, dark band at the bottom for white text.
        const auto luminance = [&](int x, int y) {
            const std::uint32_t p = background->pixels[static_cast<std::size_t>(y * 760 + x)];
            return ((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114;
        };
        EXPECT_GT(luminance(300, 200), 230000u);
        EXPECT_LT(luminance(300, 520), 60000u);

        const auto icon = file->Icon(128);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(icon->width, 256);
        EXPECT_EQ(icon->pixels.front() >> 24, 0u) << "rounded corner is transparent";
        EXPECT_EQ(icon->pixels[128 * 256 + 128] >> 24, 0xFFu);
    }
}

} // namespace
} // namespace korvex::platform
