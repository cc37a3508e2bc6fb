#include "platform/system_language.h"

#include <array>
#include <cstdlib>

#include "platform/code_page.h"

namespace korvex::platform {
namespace {

struct LocaleLanguage {
    std::string_view locale; // "ll_CC", or "ll" for the language's default region
    LangId id;
};

// POSIX locale names and the Windows language ids of the same language and region. Spanish
// of Spain is 0x040A, the id the program's region table and language libraries use for it.
constexpr std::array kLocaleLanguages{
    LocaleLanguage{"zh", 0x0804},    LocaleLanguage{"zh_CN", 0x0804},
    LocaleLanguage{"zh_TW", 0x0404}, LocaleLanguage{"zh_HK", 0x0C04},
    LocaleLanguage{"zh_SG", 0x1004}, LocaleLanguage{"zh_MO", 0x1404},
    LocaleLanguage{"en", 0x0409},    LocaleLanguage{"en_US", 0x0409},
    LocaleLanguage{"en_GB", 0x0809}, LocaleLanguage{"en_AU", 0x0C09},
    LocaleLanguage{"en_CA", 0x1009}, LocaleLanguage{"en_NZ", 0x1409},
    LocaleLanguage{"en_IE", 0x1809}, LocaleLanguage{"en_ZA", 0x1C09},
    LocaleLanguage{"en_PH", 0x3409}, LocaleLanguage{"en_IN", 0x4009},
    LocaleLanguage{"en_SG", 0x4809}, LocaleLanguage{"ja", 0x0411},
    LocaleLanguage{"ja_JP", 0x0411}, LocaleLanguage{"ko", 0x0412},
    LocaleLanguage{"ko_KR", 0x0412}, LocaleLanguage{"fr", 0x040C},
    LocaleLanguage{"fr_FR", 0x040C}, LocaleLanguage{"fr_BE", 0x080C},
    LocaleLanguage{"fr_CA", 0x0C0C}, LocaleLanguage{"fr_CH", 0x100C},
    LocaleLanguage{"fr_LU", 0x140C}, LocaleLanguage{"ru", 0x0419},
    LocaleLanguage{"ru_RU", 0x0419}, LocaleLanguage{"uk", 0x0422},
    LocaleLanguage{"uk_UA", 0x0422}, LocaleLanguage{"de", 0x0407},
    LocaleLanguage{"de_DE", 0x0407}, LocaleLanguage{"de_CH", 0x0807},
    LocaleLanguage{"de_AT", 0x0C07}, LocaleLanguage{"de_LU", 0x1007},
    LocaleLanguage{"de_LI", 0x1407}, LocaleLanguage{"cs", 0x0405},
    LocaleLanguage{"cs_CZ", 0x0405}, LocaleLanguage{"sk", 0x041B},
    LocaleLanguage{"sk_SK", 0x041B}, LocaleLanguage{"pl", 0x0415},
    LocaleLanguage{"pl_PL", 0x0415}, LocaleLanguage{"hu", 0x040E},
    LocaleLanguage{"hu_HU", 0x040E}, LocaleLanguage{"ro", 0x0418},
    LocaleLanguage{"ro_RO", 0x0418}, LocaleLanguage{"hr", 0x041A},
    LocaleLanguage{"hr_HR", 0x041A}, LocaleLanguage{"sl", 0x0424},
    LocaleLanguage{"sl_SI", 0x0424}, LocaleLanguage{"bg", 0x0402},
    LocaleLanguage{"bg_BG", 0x0402}, LocaleLanguage{"da", 0x0406},
    LocaleLanguage{"da_DK", 0x0406}, LocaleLanguage{"sv", 0x041D},
    LocaleLanguage{"sv_SE", 0x041D}, LocaleLanguage{"sv_FI", 0x081D},
    LocaleLanguage{"nb", 0x0414},    LocaleLanguage{"nb_NO", 0x0414},
    LocaleLanguage{"no", 0x0414},    LocaleLanguage{"no_NO", 0x0414},
    LocaleLanguage{"nn", 0x0814},    LocaleLanguage{"nn_NO", 0x0814},
    LocaleLanguage{"fi", 0x040B},    LocaleLanguage{"fi_FI", 0x040B},
    LocaleLanguage{"nl", 0x0413},    LocaleLanguage{"nl_NL", 0x0413},
    LocaleLanguage{"nl_BE", 0x0813}, LocaleLanguage{"el", 0x0408},
    LocaleLanguage{"el_GR", 0x0408}, LocaleLanguage{"tr", 0x041F},
    LocaleLanguage{"tr_TR", 0x041F}, LocaleLanguage{"he", 0x040D},
    LocaleLanguage{"he_IL", 0x040D}, LocaleLanguage{"ar", 0x0401},
    LocaleLanguage{"ar_SA", 0x0401}, LocaleLanguage{"ar_IQ", 0x0801},
    LocaleLanguage{"ar_EG", 0x0C01}, LocaleLanguage{"ar_LY", 0x1001},
    LocaleLanguage{"ar_DZ", 0x1401}, LocaleLanguage{"ar_MA", 0x1801},
    LocaleLanguage{"ar_TN", 0x1C01}, LocaleLanguage{"ar_OM", 0x2001},
    LocaleLanguage{"ar_YE", 0x2401}, LocaleLanguage{"ar_SY", 0x2801},
    LocaleLanguage{"ar_JO", 0x2C01}, LocaleLanguage{"ar_LB", 0x3001},
    LocaleLanguage{"ar_KW", 0x3401}, LocaleLanguage{"ar_AE", 0x3801},
    LocaleLanguage{"ar_BH", 0x3C01}, LocaleLanguage{"ar_QA", 0x4001},
    LocaleLanguage{"fa", 0x0429},    LocaleLanguage{"fa_IR", 0x0429},
    LocaleLanguage{"it", 0x0410},    LocaleLanguage{"it_IT", 0x0410},
    LocaleLanguage{"it_CH", 0x0810}, LocaleLanguage{"es", 0x040A},
    LocaleLanguage{"es_ES", 0x040A}, LocaleLanguage{"es_MX", 0x080A},
    LocaleLanguage{"es_VE", 0x200A}, LocaleLanguage{"es_CO", 0x240A},
    LocaleLanguage{"es_PE", 0x280A}, LocaleLanguage{"es_AR", 0x2C0A},
    LocaleLanguage{"es_CL", 0x340A}, LocaleLanguage{"es_US", 0x540A},
    LocaleLanguage{"pt", 0x0416},    LocaleLanguage{"pt_BR", 0x0416},
    LocaleLanguage{"pt_PT", 0x0816}, LocaleLanguage{"vi", 0x042A},
    LocaleLanguage{"vi_VN", 0x042A}, LocaleLanguage{"th", 0x041E},
    LocaleLanguage{"th_TH", 0x041E}, LocaleLanguage{"id", 0x0421},
    LocaleLanguage{"id_ID", 0x0421}, LocaleLanguage{"ms", 0x043E},
    LocaleLanguage{"ms_MY", 0x043E}, LocaleLanguage{"lt", 0x0427},
    LocaleLanguage{"lt_LT", 0x0427}, LocaleLanguage{"lv", 0x0426},
    LocaleLanguage{"lv_LV", 0x0426}, LocaleLanguage{"et", 0x0425},
    LocaleLanguage{"et_EE", 0x0425},
};

struct PrimaryCodePage {
    LangId primaryLanguage; // the low 10 bits of a language id
    unsigned codePage;
};

// Default ANSI code pages by primary language; Chinese depends on the region and is handled
// apart. Languages not listed use 1252.
constexpr std::array kPrimaryCodePages{
    PrimaryCodePage{0x11, 932},  // Japanese
    PrimaryCodePage{0x12, 949},  // Korean
    PrimaryCodePage{0x1E, 874},  // Thai
    PrimaryCodePage{0x05, 1250}, // Czech
    PrimaryCodePage{0x0E, 1250}, // Hungarian
    PrimaryCodePage{0x15, 1250}, // Polish
    PrimaryCodePage{0x18, 1250}, // Romanian
    PrimaryCodePage{0x1A, 1250}, // Croatian
    PrimaryCodePage{0x1B, 1250}, // Slovak
    PrimaryCodePage{0x24, 1250}, // Slovenian
    PrimaryCodePage{0x02, 1251}, // Bulgarian
    PrimaryCodePage{0x19, 1251}, // Russian
    PrimaryCodePage{0x22, 1251}, // Ukrainian
    PrimaryCodePage{0x08, 1253}, // Greek
    PrimaryCodePage{0x1F, 1254}, // Turkish
    PrimaryCodePage{0x0D, 1255}, // Hebrew
    PrimaryCodePage{0x01, 1256}, // Arabic
    PrimaryCodePage{0x29, 1256}, // Persian
    PrimaryCodePage{0x25, 1257}, // Estonian
    PrimaryCodePage{0x26, 1257}, // Latvian
    PrimaryCodePage{0x27, 1257}, // Lithuanian
    PrimaryCodePage{0x2A, 1258}, // Vietnamese
};

constexpr LangId kPrimaryChinese = 0x04;

// "zh_CN.UTF-8@euro" -> "zh_CN": the language and region without code set or modifier.
std::string_view LanguageAndRegion(std::string_view localeName)
{
    return localeName.substr(0, localeName.find_first_of(".@"));
}

LangId FindLocale(std::string_view name)
{
    for (const LocaleLanguage& entry : kLocaleLanguages) {
        if (EqualsIgnoreAsciiCase(entry.locale, name)) {
            return entry.id;
        }
    }
    return 0;
}

// The id of the value of the first variable that is set and not empty: POSIX lets that one
// decide the category, whether the table knows it or not.
LangId LocaleOfFirstSet(const std::function<const char*(const char*)>& getEnv,
                        std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = getEnv(name);
        if (value != nullptr && *value != '\0') {
            return LangIdFromLocaleName(value);
        }
    }
    return 0;
}

// The first entry of a LANGUAGE priority list ("de_AT:de:en") that the table knows.
LangId FirstKnownOfList(std::string_view list)
{
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const LangId id = LangIdFromLocaleName(list.substr(0, colon));
        if (id != 0) {
            return id;
        }
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    }
    return 0;
}

} // namespace

LangId LangIdFromLocaleName(std::string_view localeName)
{
    const std::string_view name = LanguageAndRegion(localeName);
    if (name == "C" || name == "POSIX") {
        return kLangEnglishUs;
    }
    if (const LangId exact = FindLocale(name); exact != 0) {
        return exact;
    }
    // A region the table lacks falls back to the language's default region.
    const std::size_t underscore = name.find('_');
    return underscore == std::string_view::npos ? 0 : FindLocale(name.substr(0, underscore));
}

bool IsKnownLanguage(LangId id)
{
    if (id == 0) {
        return false;
    }
    for (const LocaleLanguage& entry : kLocaleLanguages) {
        if (entry.id == id) {
            return true;
        }
    }
    return false;
}

unsigned DefaultAnsiCodePage(LangId id)
{
    const LangId primary = id & 0x3FF;
    if (primary == kPrimaryChinese) {
        // Simplified Chinese (PRC, Singapore) uses 936; Taiwan, Hong Kong and Macao use 950.
        return id == 0x0004 || id == 0x0804 || id == 0x1004 ? 936 : 950;
    }
    for (const PrimaryCodePage& entry : kPrimaryCodePages) {
        if (entry.primaryLanguage == primary) {
            return entry.codePage;
        }
    }
    return 1252;
}

LanguageSettings ReadLanguageSettings(const std::function<const char*(const char*)>& getEnv)
{
    LanguageSettings settings;
    settings.userLanguage = LocaleOfFirstSet(getEnv, {"LC_ALL", "LC_MESSAGES", "LANG"});
    settings.systemLanguage = LocaleOfFirstSet(getEnv, {"LANG"});
    const char* languageList = getEnv("LANGUAGE");
    settings.uiLanguage = languageList != nullptr ? FirstKnownOfList(languageList) : 0;
    if (settings.uiLanguage == 0) {
        settings.uiLanguage = settings.userLanguage;
    }
    return settings;
}

LanguageSettings CurrentLanguageSettings()
{
    return ReadLanguageSettings([](const char* name) { return std::getenv(name); });
}

unsigned SystemAnsiCodePage()
{
    return DefaultAnsiCodePage(CurrentLanguageSettings().systemLanguage);
}

} // namespace korvex::platform
