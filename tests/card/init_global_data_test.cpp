/*
 * Tests InitGlobalData, which fills the global data from startup options and the language
 * settings: program and data folders, server address, the language library, the card list and a
 * remembered sign-in. No test has a German library, so each test shows what loads in place of the
 * German settings. The cases cover a full start, the permissions of a data folder it creates,
 * where libraries are searched for, and a start whose library fails to load.
 */
#include "card/init_global_data.h"

#include "core/global_data.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "plx_fixtures.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

constexpr platform::LangId kEnglishUs = 0x0409;
// The same id in all three settings, so the fallback order cannot pick another of them.
const platform::LanguageSettings kGermanEverywhere{0x0407, 0x0407, 0x0407};

TEST(InitGlobalDataTest, LoadsLanguageCardsAndRememberedSignIn)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "program");
    // The only library is English, so with German settings the load falls back to it, and string
    // 129 shows it came from this file.
    test::WriteLibrary(dir / "program/en.plx", kEnglishUs, {{129, "Korvex Updater"}});
    test::WriteFile(dir / "card/Brindlemar/cfg.ini", "[CFG_INFO]\r\nSN=KX0000000001\r\n");
    // The remembered sign-in is a user name and a password on two lines separated by CR LF.
    test::WriteFile(dir / "data/cookie.dat", "tech\r\nsecret1");

    CGlobalData data;
    StartupOptions options;
    options.programDir = dir / "program";
    options.dataDir = dir / "data";
    options.serverAddress = "127.0.0.1:8080";
    options.extraCards = {dir / "card"};
    ASSERT_TRUE(InitGlobalData(data, options, kGermanEverywhere));

    // The folders were given without a trailing separator; InitGlobalData is expected to add one.
    EXPECT_EQ(data.programDir, dir / "program/");
    EXPECT_EQ(data.dataDir, dir / "data/");
    EXPECT_EQ(data.serverAddress, "127.0.0.1:8080");
    EXPECT_EQ(data.resourceLangId, kEnglishUs);
    EXPECT_EQ(data.languageLibrary.String(129), "Korvex Updater");
    ASSERT_EQ(data.cardList.Count(), 1u);
    EXPECT_EQ(data.cardList.At(0).serial, "KX0000000001");
    EXPECT_EQ(data.rememberedUser, "tech");
    EXPECT_EQ(data.rememberedPassword, "secret1");
}

TEST(InitGlobalDataTest, ADataFolderGivenByTheUserIsMadeForItsOwnerOnly)
{
    test::TempDir dir;
    CGlobalData data;
    StartupOptions options;
    options.programDir = dir / "program";
    options.dataDir = dir / "made/data";
    // Neither folder exists beforehand, and the result is not checked because no library is
    // present. Both the intermediate folder and the data folder are expected to be created with
    // owner-only permissions.
    InitGlobalData(data, options, kGermanEverywhere);
    for (const char* folder : {"made", "made/data"}) {
        EXPECT_EQ(std::filesystem::status(dir / folder).permissions(),
                  std::filesystem::perms::owner_all)
            << folder;
    }
}

// An installed program lies in <prefix>/bin/ and its libraries in <prefix>/share/korvex-updater/;
// a library beside the program replaces the installed one of the same language.
TEST(InitGlobalDataTest, FindsInstalledLibrariesAndPrefersThoseBesideTheProgram)
{
    constexpr platform::LangId kChineseSimplified = 0x0804;
    test::TempDir dir;
    // The program folder is dir/bin, so the installed libraries lie in the sibling
    // share/korvex-updater folder.
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "share/korvex-updater");
    test::WriteLibrary(dir / "share/korvex-updater/en-US.plx", kEnglishUs, {{129, "Installed"}});
    test::WriteLibrary(dir / "share/korvex-updater/zh-CN.plx", kChineseSimplified,
                       {{129, "Installed zh"}});
    StartupOptions options;
    options.programDir = dir / "bin";
    options.dataDir = dir / "data";

    CGlobalData installed;
    // Only installed libraries exist here: English is loaded from the share folder, and Chinese is
    // registered from there too.
    ASSERT_TRUE(InitGlobalData(installed, options, kGermanEverywhere));
    EXPECT_EQ(installed.languageLibrary.String(129), "Installed");
    EXPECT_EQ(installed.languageLibrary.Registry().at(kChineseSimplified),
              dir / "share/korvex-updater/zh-CN.plx");

    // A library of the same language beside the program now takes the English slot, while the
    // Chinese entry still points to the installed file.
    test::WriteLibrary(dir / "bin/en-US.plx", kEnglishUs, {{129, "Built"}});
    CGlobalData built;
    ASSERT_TRUE(InitGlobalData(built, options, kGermanEverywhere));
    EXPECT_EQ(built.languageLibrary.String(129), "Built");
    EXPECT_EQ(built.languageLibrary.Registry().at(kChineseSimplified),
              dir / "share/korvex-updater/zh-CN.plx");
}

// The command line carries on with English texts, so it still needs the cards.
TEST(InitGlobalDataTest, FailsWithoutALoadableLanguageLibraryYetDetectsTheCards)
{
    test::TempDir dir;
    // A file with a library's name but no library contents, so loading it fails.
    test::WriteFile(dir / "program/en.plx", "not a library");
    test::WriteFile(dir / "card/Brindlemar/cfg.ini", "SN=KX0000000002\r\n");
    CGlobalData data;
    StartupOptions options;
    options.programDir = dir / "program";
    options.dataDir = dir / "data";
    options.extraCards = {dir / "card"};
    // Initialisation reports failure, yet the card list is filled all the same.
    EXPECT_FALSE(InitGlobalData(data, options, kGermanEverywhere));
    ASSERT_EQ(data.cardList.Count(), 1u);
    EXPECT_EQ(data.cardList.At(0).serial, "KX0000000002");
}

} // namespace
} // namespace korvex
