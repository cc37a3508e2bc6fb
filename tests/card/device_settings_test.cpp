/*
 * Tests how device settings are read from the cfg.ini of the card whose serial is selected, and
 * how a region number in a language file maps to an area class. Each settings test builds a card
 * in a temporary folder, adds it to the card list, sets the selected serial and then calls
 * ReadDeviceSettings, which fills the device language and software version in the global data.
 * AreaClassOf is checked on its own against single files.
 */
#include "card/device_settings.h"

#include "core/global_data.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// One cfg.ini text with the language and version ReadDeviceSettings should produce from it; `what`
// names the case in failure messages.
struct SettingsCase {
    const char* what;
    std::string config;
    std::string language;
    std::string version;
};

TEST(DeviceSettingsTest, LanguageAndVersionAreUpperCaseWithDefaultsForMissingOrEmptyValues)
{
    // Each case gets a fresh folder and fresh global data. The first shows values coming back
    // upper-cased; the other two show that an empty value and an absent key both give CN and
    // V01.00.
    const std::vector<SettingsCase> cases = {
        {"values given", "SN=1\r\n[CFG_INFO]\r\nlanguage=en\r\n[VERSION]\r\nSW=v02.10\r\n", "EN",
         "V02.10"},
        {"empty values", "SN=1\r\n[CFG_INFO]\r\nlanguage=\r\n[VERSION]\r\nSW=\r\n", "CN", "V01.00"},
        {"keys absent", "SN=1\r\n[CFG_INFO]\r\nmodel=x\r\n", "CN", "V01.00"},
    };
    for (const SettingsCase& c : cases) {
        TempDir temp;
        WriteFile(temp / "card/Brindlemar/cfg.ini", c.config);
        CGlobalData data;
        ASSERT_EQ(data.cardList.AddCard(temp / "card/"), 1);
        // ReadDeviceSettings finds the card by this serial, so the serial is set after the card is
        // added.
        data.selectedSerial = data.cardList.At(0).serial;
        ReadDeviceSettings(data);
        EXPECT_EQ(data.deviceLanguage, c.language) << c.what;
        EXPECT_EQ(data.deviceSoftwareVersion, c.version) << c.what;
    }
}

TEST(DeviceSettingsTest, SettingsComeFromTheCardOfTheSelectedSerial)
{
    TempDir temp;
    WriteFile(temp / "a/Brindlemar/cfg.ini", "SN=AAA\r\n[CFG_INFO]\r\nlanguage=de\r\n");
    // The second card spells its folder and file in other case, and its file is still expected to
    // be read.
    WriteFile(temp / "b/brindlemar/CFG.INI", "SN=BBB\r\n[CFG_INFO]\r\nlanguage=fr\r\n");
    CGlobalData data;
    data.cardList.AddCard(temp / "a/");
    data.cardList.AddCard(temp / "b/");
    data.selectedSerial = "BBB";
    ReadDeviceSettings(data);
    EXPECT_EQ(data.deviceLanguage, "FR");

    // The card's file went away after discovery: the defaults.
    fs::remove(temp / "b/brindlemar/CFG.INI");
    // A marker value, so the check below shows the defaults were written rather than left over
    // from the first read.
    data.deviceLanguage = "XX";
    ReadDeviceSettings(data);
    EXPECT_EQ(data.deviceLanguage, "CN");
    EXPECT_EQ(data.deviceSoftwareVersion, "V01.00");
}

TEST(DeviceSettingsTest, UnknownSerialGivesDefaultsAndNeverReadsTheCurrentFolder)
{
    TempDir temp;
    // A product folder in the current folder with an empty SN; if the lookup fell back to it, RU
    // would come back instead of the defaults.
    WriteFile(temp / "Brindlemar/cfg.ini", "SN=\r\n[CFG_INFO]\r\nlanguage=ru\r\n");
    const fs::path before = fs::current_path();
    fs::current_path(temp.Path());
    CGlobalData data;
    data.selectedSerial = "NOSUCHCARD";
    ReadDeviceSettings(data);
    // The working folder is restored right after the call, so the checks and later tests run in
    // the usual folder.
    fs::current_path(before);
    EXPECT_EQ(data.deviceLanguage, "CN");
    EXPECT_EQ(data.deviceSoftwareVersion, "V01.00");
}

TEST(DeviceSettingsTest, AreaClassFollowsTheRegionNumber)
{
    // Region number to expected class: 21 gives 0, 11 to 13 give 1, 31 gives 2, 1 gives 3, 2 gives
    // 4, and any other number, or no area key, gives 5.
    const std::vector<std::pair<std::string, int>> cases = {
        {"area=21", 0}, {"area=11", 1}, {"area=12", 1}, {"area=13", 1}, {"area=31", 2},
        {"area=1", 3},  {"area=2", 4},  {"area=0", 5},  {"area=99", 5}, {"title=x", 5},
    };
    TempDir temp;
    for (const auto& [line, areaClass] : cases) {
        WriteFile(temp / "cfg_en.ini", "[VER_INFO]\r\ntitle=Alpha\r\n" + line + "\r\n");
        EXPECT_EQ(AreaClassOf(temp / "cfg_en.ini"), areaClass) << line;
    }
    // A file that does not exist also falls in class 5.
    EXPECT_EQ(AreaClassOf(temp / "missing.ini"), 5);
}

} // namespace
} // namespace korvex
