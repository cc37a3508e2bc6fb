/*
 * Tests RefreshInventory, which walks the Vehicles folder of the card with a given serial. It
 * fills installedMakes with each make's lower-case name, icon, versions with their language codes,
 * the lowest and highest version per language, and an area class. The fixture's constructor writes
 * one card with serial INV0001 and adds it to its own card list; AddMake and AddVersion then build
 * the folders. ListedCodes reads a folder back in the file system's order, so tests need not
 * assume one. The cases fix which folders count, how versions and makes are ordered, how codes and
 * area are derived, and how an install journal hides unfinished versions.
 */
#include "card/inventory.h"

#include "core/global_data.h"
#include "package/install_journal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;
using Range = std::pair<std::string, std::string>;

// A card in a temporary folder, listed in the card list of its own state.
class InventoryTest : public ::testing::Test {
protected:
    // The card must be in the list before any test calls RefreshInventory, which looks it up by
    // serial.
    InventoryTest()
    {
        WriteFile(root_ + "Brindlemar/cfg.ini", "SN=INV0001\r\n");
        data_.cardList.AddCard(root_);
    }

    // Ends in a separator, so make names are appended directly.
    std::string Vehicles() const { return root_ + "Brindlemar/Vehicles/"; }

    void AddMake(const std::string& make, const std::string& icon = "ICON.BMP")
    {
        // The icon is only a two-byte stub; tests check its path, not its contents.
        WriteFile(Vehicles() + make + "/" + icon, "BM");
    }

    // A version folder holding the named files, each with the given contents or a short text.
    void AddVersion(const std::string& make, const std::string& version,
                    std::initializer_list<std::pair<std::string, std::string>> files)
    {
        for (const auto& [name, contents] : files) {
            WriteFile(Vehicles() + make + "/" + version + "/" + name, contents);
        }
        // Made even when `files` is empty, so an empty version folder exists as well.
        fs::create_directories(Vehicles() + make + "/" + version);
    }

    // The codes of the *_en.ini and *_cn.ini files of a version folder, in listing order.
    std::vector<std::string> ListedCodes(const std::string& make, const std::string& version)
    {
        std::vector<std::string> codes;
        // Directory order is unsorted, so this reproduces the order RefreshInventory meets the
        // files in; only lower-case en and cn endings are recognised here.
        for (const auto& entry : fs::directory_iterator(Vehicles() + make + "/" + version)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with("_en.ini")) {
                codes.push_back("EN");
            } else if (name.ends_with("_cn.ini")) {
                codes.push_back("CN");
            }
        }
        return codes;
    }

    std::vector<std::string> MakeNames() const
    {
        std::vector<std::string> names;
        // Names come in the order installedMakes holds them, which is the order the sorting tests
        // check.
        for (const InstalledMake& make : data_.installedMakes) {
            names.push_back(make.makeName);
        }
        return names;
    }

    TempDir temp_;
    std::string root_ = temp_ / "card/";
    CGlobalData data_;
};

TEST_F(InventoryTest, MakeWithTwoVersionsInTwoLanguages)
{
    AddMake("Alpha");
    for (const char* version : {"V10.10", "V10.02"}) {
        // Both versions hold a diagnostic program, two language files and a text file that does
        // not count.
        AddVersion("Alpha", version,
                   {{"diag.bin", "x"},
                    {"cfg_en.ini", "[VER_INFO]\r\narea=12\r\n"},
                    {"text_cn.ini", "[VER_INFO]\r\narea=12\r\n"},
                    {"readme.txt", ""}});
    }
    RefreshInventory(data_, "INV0001");

    ASSERT_EQ(data_.installedMakes.size(), 1u);
    const InstalledMake& alpha = data_.installedMakes[0];
    EXPECT_EQ(alpha.makeName, "alpha");
    EXPECT_EQ(alpha.iconPath, Vehicles() + "Alpha/ICON.BMP");
    ASSERT_EQ(alpha.versionLanguages.size(), 2u);
    // versionLanguages is ordered by key, so V10.02 comes before V10.10 as text.
    EXPECT_EQ(alpha.versionLanguages.begin()->first, "V10.02");
    // The codes of a version are compared against directory order, because the inventory lists
    // them in the order it meets them.
    EXPECT_EQ(alpha.versionLanguages.at("V10.02"), ListedCodes("Alpha", "V10.02"));
    EXPECT_EQ(alpha.versionLanguages.at("V10.10"), ListedCodes("Alpha", "V10.10"));
    // Each language's range runs from the lowest version that has it to the highest.
    EXPECT_EQ(alpha.languageRange, (std::map<std::string, Range>{{"CN", {"V10.02", "V10.10"}},
                                                                 {"EN", {"V10.02", "V10.10"}}}));
}

TEST_F(InventoryTest, VersionsRankAsTextIgnoringCase)
{
    AddMake("Gamma");
    AddVersion("Gamma", "V9.0", {{"diag.bin", ""}, {"cfg_en.ini", ""}});
    AddVersion("Gamma", "v10.0", {{"diag.bin", ""}, {"cfg_en.ini", ""}});
    AddVersion("Gamma", "V10.5", {{"diag.bin", ""}, {"cfg_en.ini", ""}});
    RefreshInventory(data_, "INV0001");

    ASSERT_EQ(data_.installedMakes.size(), 1u);
    // Ranked as case-blind text, v10.0 is lowest because 1 precedes 9, and V9.0 is highest even
    // though it is the smallest number.
    EXPECT_EQ(data_.installedMakes[0].languageRange.at("EN"), Range("v10.0", "V9.0"));
}

TEST_F(InventoryTest, OnlyMakesWithIconAndVersionsWithDiagAndLanguageFilesCount)
{
    // An icon not named ICON.BMP, in any case, keeps the make out; Mixed below passes with
    // icon.bmp.
    AddMake("NoIcon", "logo.bmp");
    AddVersion("NoIcon", "V1", {{"diag.bin", ""}, {"cfg_en.ini", ""}});
    AddMake("NoDiag");
    // No diag.bin, so this version drops out, and with it the whole make.
    AddVersion("NoDiag", "V1", {{"cfg_en.ini", ""}});
    AddMake("NoLanguage");
    // None of these counts as a language file: a wrong extension, a name starting with a dot, .ini
    // followed by more, and a name that is only ini.
    AddVersion("NoLanguage", "V1",
               {{"diag.bin", ""},
                {"cfg_en.txt", ""},
                {".cfg_de.ini", ""},
                {"notes.ini.bak", ""},
                {"ini", ""}});
    AddMake("Mixed", "icon.bmp");
    // Upper-case names still count, and the code comes out as DE.
    AddVersion("Mixed", "V1", {{"DIAG.BIN", ""}, {"CFG_DE.INI", ""}});
    // No diag.bin, so V2 is left out, while the make stays because of V1.
    AddVersion("Mixed", "V2", {{"cfg_de.ini", ""}});
    fs::create_directories(Vehicles() + "Mixed/V3/diag.bin"); // a folder, not the program
    WriteFile(Vehicles() + "Mixed/V3/cfg_de.ini", "");
    RefreshInventory(data_, "INV0001");

    // Only Mixed remains, and only with V1.
    ASSERT_EQ(MakeNames(), std::vector<std::string>{"mixed"});
    const InstalledMake& mixed = data_.installedMakes[0];
    EXPECT_EQ(mixed.iconPath, Vehicles() + "Mixed/icon.bmp");
    EXPECT_EQ(mixed.versionLanguages,
              (std::map<std::string, std::vector<std::string>>{{"V1", {"DE"}}}));
}

// An ini file name and contents, with the language code and area class the inventory should derive
// from them.
struct AreaCase {
    const char* what;
    std::string fileName;
    std::string contents;
    std::string code;
    int areaClass;
};

TEST_F(InventoryTest, CodeIsTakenFromAnyIniNameAndAreaFromTheFileNamedAfterIt)
{
    // The code is the last two characters before .ini, upper-cased, or the one character there is.
    // The area is read from cfg_<code>.ini, also when that file is named in upper case, so
    // setup.ini yields UP and class 5 despite holding area 21.
    const std::vector<AreaCase> cases = {
        {"setup.ini gives UP, and cfg_UP.ini does not exist", "setup.ini",
         "[VER_INFO]\r\narea=21\r\n", "UP", 5},
        {"area 21 gives class 0", "cfg_en.ini", "[VER_INFO]\r\narea=21\r\n", "EN", 0},
        {"file named in upper case", "CFG_EN.INI", "[VER_INFO]\r\narea=31\r\n", "EN", 2},
        {"one-character name", "x.Ini", "", "X", 5},
    };
    for (const AreaCase& c : cases) {
        // Each case starts from an empty Vehicles folder, so files of an earlier case cannot
        // supply the area.
        fs::remove_all(Vehicles());
        AddMake("Delta");
        AddVersion("Delta", "V1", {{"diag.bin", ""}, {c.fileName, c.contents}});
        RefreshInventory(data_, "INV0001");
        ASSERT_EQ(data_.installedMakes.size(), 1u) << c.what;
        EXPECT_EQ(data_.installedMakes[0].versionLanguages.at("V1"),
                  std::vector<std::string>{c.code})
            << c.what;
        EXPECT_EQ(data_.installedMakes[0].areaClass, c.areaClass) << c.what;
    }
}

TEST_F(InventoryTest, AreaClassIsThatOfTheLastLanguageFileOfTheWalk)
{
    AddMake("Epsilon");
    for (const char* version : {"V1", "V2", "V3"}) {
        AddVersion("Epsilon", version,
                   {{"diag.bin", ""},
                    {"cfg_en.ini", "[VER_INFO]\r\narea=21\r\n"},
                    {"text_cn.ini", ""},
                    {"cfg_cn.ini", "[VER_INFO]\r\narea=31\r\n"}});
    }
    // The walk's order is the file system's: find the last language code it meets.
    std::string lastCode;
    for (const auto& version : fs::directory_iterator(Vehicles() + "Epsilon")) {
        if (version.is_directory()) {
            for (const std::string& code :
                 ListedCodes("Epsilon", version.path().filename().string())) {
                lastCode = code;
            }
        }
    }
    RefreshInventory(data_, "INV0001");
    ASSERT_EQ(data_.installedMakes.size(), 1u);
    // The cn file holds area 31 (class 2) and the en file area 21 (class 0). text_cn.ini also
    // yields CN, and its area comes from cfg_cn.ini, so the last code met decides the class.
    EXPECT_EQ(data_.installedMakes[0].areaClass, lastCode == "EN" ? 0 : 2) << lastCode;
}

TEST_F(InventoryTest, MakesAreSortedByLowerCaseName)
{
    // Mixed case on purpose: sorting by lower-cased names gives alpha, audi, beta, bmw.
    for (const char* make : {"beta", "Alpha", "BMW", "audi"}) {
        AddMake(make);
        AddVersion(make, "V1", {{"diag.bin", ""}, {"cfg_en.ini", ""}});
    }
    RefreshInventory(data_, "INV0001");
    EXPECT_EQ(MakeNames(), (std::vector<std::string>{"alpha", "audi", "beta", "bmw"}));
}

TEST_F(InventoryTest, MakesSortAsBytesOfTheAnsiCodePage)
{
    const std::string zhong = "\xE4\xB8\xAD"; // U+4E2D: D6 D0 in code page 936
    const std::string a = "\xE5\x95\x8A";     // U+554A: B0 A1 in code page 936
    // Both names are UTF-8 on disk; the expected order is that of their bytes in the code page
    // LANG selects, which is the reverse of their UTF-8 order.
    for (const std::string& make : {zhong, a}) {
        AddMake(make);
        AddVersion(make, "V1", {{"diag.bin", ""}, {"cfg_cn.ini", ""}});
    }
    // The system language decides the ANSI code page: Chinese (PRC) gives 936.
    const char* lang = std::getenv("LANG");
    const std::string savedLang = lang ? lang : "";
    setenv("LANG", "zh_CN.UTF-8", 1);
    RefreshInventory(data_, "INV0001");
    // LANG is put back, or removed if it was unset, before the check, so other tests see the old
    // setting.
    lang ? setenv("LANG", savedLang.c_str(), 1) : unsetenv("LANG");
    EXPECT_EQ(MakeNames(), (std::vector<std::string>{a, zhong}));
}

TEST_F(InventoryTest, UnknownSerialEmptiesTheInventoryWithoutLookingElsewhere)
{
    AddMake("Alpha");
    AddVersion("Alpha", "V1", {{"diag.bin", ""}, {"cfg_en.ini", ""}});
    RefreshInventory(data_, "INV0001");
    ASSERT_EQ(data_.installedMakes.size(), 1u);

    // A product folder in the current folder must not stand in for the missing card.
    const fs::path before = fs::current_path();
    // The card root holds a Brindlemar folder, so a lookup that fell back to the current folder
    // would find Alpha again.
    fs::current_path(root_);
    RefreshInventory(data_, "OTHER");
    fs::current_path(before);
    // The earlier inventory is cleared, not kept.
    EXPECT_TRUE(data_.installedMakes.empty());
}

TEST_F(InventoryTest, CardWithoutVehiclesFolderHasNoMakes)
{
    // The fixture's card holds only cfg.ini.
    RefreshInventory(data_, "INV0001");
    EXPECT_TRUE(data_.installedMakes.empty());
}

TEST_F(InventoryTest, ListsEachVersionOnceAndNoneTheJournalNamesAsUnfinished)
{
    AddMake("Alpha");
    // A case-sensitive card folder can hold both spellings; a FAT card holds one file.
    AddVersion("Alpha", "V1", {{"diag.bin", ""}, {"cfg_en.ini", ""}, {"cfg_EN.ini", ""}});
    AddVersion("Alpha", "V2", {{"diag.bin", ""}, {"cfg_en.ini", ""}});
    // The journal names Alpha's V2 in other case, and that version is expected to be left out.
    ASSERT_TRUE(WriteJournal(root_ + "Brindlemar/", ".korvex-staging-1", {"Vehicles/ALPHA/v2"}));
    RefreshInventory(data_, "INV0001");
    ASSERT_EQ(data_.installedMakes.size(), 1u);
    const auto& versions = data_.installedMakes[0].versionLanguages;
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions.begin()->first, "V1");
    // The two spellings of one code are listed once.
    EXPECT_EQ(versions.begin()->second, std::vector<std::string>{"EN"});
}

} // namespace
} // namespace korvex
