/*
 * Checks how locale names become language ids, which ids count as known, and the default ANSI code
 * page of each. It also checks how ReadLanguageSettings derives three ids from environment
 * variables. The environment is passed in as a lookup function, so each case supplies its own map
 * and no process variable changes. Every region id must be known and must map to a code page that
 * IsSupportedCodePage accepts.
 */
#include "platform/system_language.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/code_page.h"

namespace korvex::platform {
namespace {

// The language ids the program's region table names.
constexpr LangId kRegionIds[] = {0x0804, 0x0404, 0x0C04, 0x0409, 0x0411, 0x040C,
                                 0x0419, 0x0407, 0x0405, 0x0406, 0x0413, 0x3801,
                                 0x0401, 0x0429, 0x0410, 0x040A, 0x042A, 0x0415};

// The codeset after '.' and the modifier after '@' are ignored. A bare language gives its main id,
// and an unlisted region such as de_BE falls back to that language's id. C and POSIX give 0x0409,
// while empty, unknown or language-less names such as "_US" give 0.
TEST(SystemLanguageTest, MapsLocaleNamesToLanguageIds)
{
    const struct {
        const char* locale;
        LangId id;
    } cases[] = {
        {"zh_CN.UTF-8", 0x0804},
        {"zh_TW", 0x0404},
        {"zh_HK.Big5-HKSCS", 0x0C04},
        {"en_US.UTF-8", 0x0409},
        {"ja_JP.eucJP", 0x0411},
        {"fr_FR", 0x040C},
        {"ru_RU.KOI8-R", 0x0419},
        {"de_DE@euro", 0x0407},
        {"cs_CZ", 0x0405},
        {"da_DK", 0x0406},
        {"nl_NL", 0x0413},
        {"ar_AE", 0x3801},
        {"ar_SA", 0x0401},
        {"fa_IR", 0x0429},
        {"it_IT", 0x0410},
        {"es_ES", 0x040A},
        {"vi_VN", 0x042A},
        {"pl_PL", 0x0415},
        {"en_GB", 0x0809},
        {"en_AU", 0x0C09},
        {"de_AT", 0x0C07},
        {"de_CH", 0x0807},
        {"fr_BE", 0x080C},
        {"fr_CA", 0x0C0C},
        {"zh_SG", 0x1004},
        {"pt_BR", 0x0416},
        {"pt_PT", 0x0816},
        {"de", 0x0407},
        {"zh", 0x0804},
        {"en", 0x0409},
        {"de_BE", 0x0407},
        {"de_DE.UTF-8@euro", 0x0407},
        {"C", 0x0409},
        {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},
        {"xx_YY", 0},
        {"", 0},
        {"_US", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LangIdFromLocaleName(c.locale), c.id) << c.locale;
    }
}

TEST(SystemLanguageTest, KnowsEveryRegionLanguageAndItsCodePage)
{
    for (LangId id : kRegionIds) {
        EXPECT_TRUE(IsKnownLanguage(id)) << std::hex << id;
        EXPECT_TRUE(IsSupportedCodePage(DefaultAnsiCodePage(id))) << std::hex << id;
    }
    EXPECT_FALSE(IsKnownLanguage(0));
    EXPECT_FALSE(IsKnownLanguage(0x1234));
}

TEST(SystemLanguageTest, GivesTheWindowsDefaultAnsiCodePage)
{
    // Unknown ids and 0 fall back to 1252, the same page the listed western ids get.
    const struct {
        LangId id;
        unsigned codePage;
    } cases[] = {
        {0x0804, 936},  {0x1004, 936},  {0x0404, 950},  {0x0C04, 950},  {0x0411, 932},
        {0x0419, 1251}, {0x0405, 1250}, {0x0415, 1250}, {0x0401, 1256}, {0x3801, 1256},
        {0x0429, 1256}, {0x042A, 1258}, {0x0408, 1253}, {0x041F, 1254}, {0x040D, 1255},
        {0x0427, 1257}, {0x0409, 1252}, {0x0407, 1252}, {0x0406, 1252}, {0x040A, 1252},
        {0x1234, 1252}, {0, 1252},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultAnsiCodePage(c.id), c.codePage) << std::hex << c.id;
    }
}

TEST(SystemLanguageTest, ReadsTheSettingsFromTheEnvironment)
{
    using Environment = std::map<std::string, std::string>;
    // uiLanguage takes the first known entry of the colon-separated LANGUAGE list and otherwise
    // matches userLanguage. userLanguage comes from LC_ALL, then LC_MESSAGES, then LANG, and
    // systemLanguage from LANG alone. An empty value counts as unset, but a set value naming an
    // unknown locale still decides and gives 0.
    const struct {
        const char* name;
        Environment environment;
        LanguageSettings expected;
    } cases[] = {
        {"nothing set", {}, {0, 0, 0}},
        {"LANG only", {{"LANG", "zh_CN.UTF-8"}}, {0x0804, 0x0804, 0x0804}},
        {"C locale", {{"LANG", "C"}}, {0x0409, 0x0409, 0x0409}},
        {"LANGUAGE list, first known entry",
         {{"LANGUAGE", "xx:de_AT:fr"}, {"LANG", "zh_CN.UTF-8"}},
         {0x0C07, 0x0804, 0x0804}},
        {"LANGUAGE without a known entry",
         {{"LANGUAGE", "xx:yy"}, {"LANG", "it_IT"}},
         {0x0410, 0x0410, 0x0410}},
        {"LC_ALL before LC_MESSAGES and LANG",
         {{"LC_ALL", "ja_JP"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "en_US"}},
         {0x0411, 0x0411, 0x0409}},
        {"LC_MESSAGES before LANG",
         {{"LC_MESSAGES", "fr_FR"}, {"LANG", "en_GB"}},
         {0x040C, 0x040C, 0x0809}},
        {"empty variables are unset",
         {{"LC_ALL", ""}, {"LANGUAGE", ""}, {"LANG", "de_DE"}},
         {0x0407, 0x0407, 0x0407}},
        {"an unknown locale decides", {{"LC_ALL", "xx_YY"}, {"LANG", "de_DE"}}, {0, 0, 0x0407}},
    };
    for (const auto& c : cases) {
        const LanguageSettings settings = ReadLanguageSettings([&](const char* name) {
            const auto found = c.environment.find(name);
            // Absent names give nullptr, as getenv does for an unset variable.
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(settings.uiLanguage, c.expected.uiLanguage) << c.name;
        EXPECT_EQ(settings.userLanguage, c.expected.userLanguage) << c.name;
        EXPECT_EQ(settings.systemLanguage, c.expected.systemLanguage) << c.name;
    }
}

} // namespace
} // namespace korvex::platform
