#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvex::platform {

// A Windows language id (LANGID), e.g. 0x0409 English (United States), 0x0804 Chinese (PRC).
using LangId = std::uint16_t;

inline constexpr LangId kLangEnglishUs = 0x0409;
inline constexpr LangId kLangChinesePrc = 0x0804;

// The language id of a POSIX locale name such as "zh_CN.UTF-8", "en_GB", "de" or "pt_BR@euro";
// 0 when the table does not know it. "C" and "POSIX" give 0x0409.
LangId LangIdFromLocaleName(std::string_view localeName);

// True when the table knows the id: the Linux meaning of "an installed locale".
bool IsKnownLanguage(LangId id);

// The default ANSI code page of a language, as Windows assigns it (936 for 0x0804, 950 for
// 0x0404 and 0x0C04, 932 for 0x0411, 1251 for 0x0419, 1250 for Central European languages,
// 1256 for Arabic and Persian, 1258 for Vietnamese, 1252 for Western and unknown languages).
unsigned DefaultAnsiCodePage(LangId id);

// The three language settings Windows programs ask for, derived from the environment.
struct LanguageSettings {
    LangId uiLanguage = 0;     // the user-interface language: LANGUAGE (first known entry of
                               // its list), else LC_ALL, LC_MESSAGES, LANG
    LangId userLanguage = 0;   // LC_ALL, else LC_MESSAGES, else LANG
    LangId systemLanguage = 0; // LANG
};

// Reads the settings through the given lookup (getenv in the program, a table in tests).
// As in POSIX, the first of the variables that is set and not empty decides a setting, so an
// unknown locale there gives 0 rather than falling through to the next variable; unset
// variables give 0 too.
LanguageSettings ReadLanguageSettings(const std::function<const char*(const char*)>& getEnv);

// The settings of this process's environment.
LanguageSettings CurrentLanguageSettings();

// The system ANSI code page: the default code page of the system language, or 1252 when
// none is known.
unsigned SystemAnsiCodePage();

} // namespace korvex::platform
