/*
 * Tests LanguageLibrary: registering .plx libraries from a folder by their language id, choosing
 * and loading one, and reading its strings, bitmaps and icons. Each library is written so that its
 * string 129 holds its own file name, which shows which file was loaded. RegisterLibraries comes
 * before SelectLanguage or LoadLanguage. SelectLanguage tries the current id, then the three
 * language settings, then US English; LoadLanguage loads the library of the current id.
 */
#include "card/language_library.h"

#include <gtest/gtest.h>

#include <string>

#include "plx_fixtures.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using platform::LangId;
using platform::LanguageSettings;

constexpr LangId kGerman = 0x0407;
constexpr LangId kEnglishUs = 0x0409;
constexpr LangId kChinese = 0x0804;
constexpr LangId kUnknownLocale = 0x7E7E; // a language id no table knows

// A library whose string 129 names the file it came from.
void WriteNamedLibrary(const test::TempDir& dir, const std::string& fileName, LangId language)
{
    test::WriteLibrary(dir / fileName, language, {{129, fileName}});
}

TEST(LanguageLibraryRegistry, RegistersKnownLanguagesOnlyAndLaterFilesWin)
{
    test::TempDir dir;
    WriteNamedLibrary(dir, "a-english.plx", kEnglishUs);
    WriteNamedLibrary(dir, "b-english.PLX", kEnglishUs); // same language, later name
    WriteNamedLibrary(dir, "chinese.plx", kChinese);
    WriteNamedLibrary(dir, "unknown.plx", kUnknownLocale);
    WriteNamedLibrary(dir, "english.dll", kGerman); // not a .plx file
    test::WriteFile(dir / "broken.plx", "MZ but nothing else");
    test::WriteLibrary(dir / "zero.plx", 0, {{129, "zero"}});

    LanguageLibrary library;
    library.RegisterLibraries(dir.Path().string());
    // Only the later English file and the Chinese file remain; the unknown id, the .dll, the
    // broken file and the library with id 0 are all left out.
    const std::map<LangId, std::string> expected = {{kEnglishUs, dir / "b-english.PLX"},
                                                    {kChinese, dir / "chinese.plx"}};
    EXPECT_EQ(library.Registry(), expected);
    // Registering loads nothing, so the current id stays 0.
    EXPECT_EQ(library.CurrentId(), 0);
}

class LanguageSelection : public ::testing::Test {
protected:
    void Register(std::initializer_list<LangId> languages)
    {
        for (LangId language : languages) {
            // Each file is named after its decimal id, which FileOf reproduces.
            WriteNamedLibrary(dir_, std::to_string(language) + ".plx", language);
        }
        library_.RegisterLibraries(dir_.Path().string());
    }

    // The language whose library is loaded, read back from its string 129.
    std::string Loaded() const { return library_.String(129); }
    std::string FileOf(LangId language) const { return std::to_string(language) + ".plx"; }

    test::TempDir dir_;
    LanguageLibrary library_;
};

TEST_F(LanguageSelection, TriesUiThenUserThenSystemLanguageThenEnglish)
{
    struct Case {
        const char* name;
        LanguageSettings settings;
        LangId loaded;
    };
    // The settings are UI, user and system language, in that order. A setting of 0, or an id
    // without a library, is passed over, and US English is the last resort.
    const Case cases[] = {
        {"UI language has a library", {kChinese, kEnglishUs, kEnglishUs}, kChinese},
        {"German UI falls back to English", {kGerman, kGerman, kGerman}, kEnglishUs},
        {"German UI, Chinese user language", {kGerman, kChinese, kEnglishUs}, kChinese},
        {"German UI and user, Chinese system", {kGerman, kGerman, kChinese}, kChinese},
        {"settings of 0 are skipped", {0, 0, kChinese}, kChinese},
        {"no settings at all", {0, 0, 0}, kEnglishUs},
        {"unknown locale in every setting",
         {kUnknownLocale, kUnknownLocale, kUnknownLocale},
         kEnglishUs},
    };
    Register({kChinese, kEnglishUs});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a copy with the current id cleared, so it neither inherits the
        // previous case's choice nor tries a current id first.
        LanguageLibrary library = library_;
        library.SetCurrentId(0);
        EXPECT_TRUE(library.SelectLanguage(c.settings));
        EXPECT_EQ(library.CurrentId(), c.loaded);
        EXPECT_EQ(library.String(129), FileOf(c.loaded));
    }
}

TEST_F(LanguageSelection, CurrentIdIsTriedFirst)
{
    Register({kChinese, kEnglishUs});
    library_.SetCurrentId(kChinese);
    // The current id wins over settings that all name English.
    EXPECT_TRUE(library_.SelectLanguage({kEnglishUs, kEnglishUs, kEnglishUs}));
    EXPECT_EQ(Loaded(), FileOf(kChinese));
}

TEST_F(LanguageSelection, FailsWithEnglishAsCurrentIdWhenNothingLoads)
{
    Register({kChinese});
    // Only Chinese is registered, so neither the German settings nor the English fallback has a
    // library.
    EXPECT_FALSE(library_.SelectLanguage({kGerman, kGerman, kGerman}));
    // After the failure the current id is left at US English with no library loaded, so strings
    // come back empty and bitmaps absent.
    EXPECT_EQ(library_.CurrentId(), kEnglishUs);
    EXPECT_EQ(Loaded(), "");
    EXPECT_FALSE(library_.Bitmap(331).has_value());
}

TEST_F(LanguageSelection, LibraryOfAnUnknownLocaleIsNeverLoaded)
{
    // Registration skips the unknown id, so nothing can be loaded even when every setting asks for
    // it.
    Register({kUnknownLocale});
    EXPECT_FALSE(library_.SelectLanguage({kUnknownLocale, kUnknownLocale, kUnknownLocale}));
    EXPECT_EQ(library_.CurrentId(), kEnglishUs);
    EXPECT_EQ(Loaded(), "");
}

TEST_F(LanguageSelection, FailedLoadKeepsThePreviousLibrary)
{
    Register({kChinese, kEnglishUs});
    library_.SetCurrentId(kChinese);
    ASSERT_TRUE(library_.LoadLanguage());
    // The English file is damaged after registration; switching to it fails.
    test::WriteFile(dir_ / FileOf(kEnglishUs), "damaged");
    library_.SetCurrentId(kEnglishUs);
    // The load fails and the Chinese library stays in use; the same holds for German, which has no
    // library at all.
    EXPECT_FALSE(library_.LoadLanguage());
    EXPECT_EQ(Loaded(), FileOf(kChinese));
    library_.SetCurrentId(kGerman);
    EXPECT_FALSE(library_.LoadLanguage());
    EXPECT_EQ(Loaded(), FileOf(kChinese));
}

TEST(LanguageLibraryResources, GivesTheLoadedLibrarysTextsAndImages)
{
    test::TempDir dir;
    // A one-pixel image, written both as a 24-bit bitmap and as a 32-bit icon.
    const test::TestImage pixel{1, 1, {0xFF336699}};
    test::WriteLibrary(dir / "en.plx", kEnglishUs, {{170, "No device found."}},
                       {{331, test::BmpFile(pixel, 24)}},
                       {{128, test::IcoFile({{1, 1, 32, test::IconBitmap(pixel, 32)}})}});
    LanguageLibrary library;
    // A folder path with a trailing separator is accepted too.
    library.RegisterLibraries((dir.Path() / "").string());
    // Empty settings fall back to English, the only library here.
    ASSERT_TRUE(library.SelectLanguage({}));
    EXPECT_EQ(library.String(170), "No device found.");
    // A missing string id gives an empty string, and a missing bitmap id gives no value.
    EXPECT_EQ(library.String(171), "");
    ASSERT_TRUE(library.Bitmap(331).has_value());
    EXPECT_EQ(library.Bitmap(331)->pixels, pixel.pixels);
    EXPECT_FALSE(library.Bitmap(332).has_value());
    ASSERT_TRUE(library.Icon(128).has_value());
    EXPECT_EQ(library.Icon(128)->pixels, pixel.pixels);
}

} // namespace
} // namespace korvex
