#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex::platform {

// Text inside the program is UTF-8. Files on the card, "cookie.dat", zip entry names and the
// login block are bytes in a Windows code page (936, 950, 932, 1250 .. 1258; 65001 is UTF-8).

// Windows code page numbers used by name in the program.
inline constexpr unsigned kCodePageUtf8 = 65001;
inline constexpr unsigned kCodePageChinese = 936;
inline constexpr unsigned kCodePageWestern = 1252;

// True when conversions to and from the code page are available.
bool IsSupportedCodePage(unsigned codePage);

// Converts bytes in the code page to UTF-8. A byte sequence that is not valid in the code
// page becomes one U+FFFD per offending byte and conversion goes on after it: a text is
// never cut short and never crashes the caller. An unsupported code page is treated as 1252.
std::string ToUtf8(std::string_view bytes, unsigned codePage);

// Converts UTF-8 text to the code page. A character the code page cannot hold becomes '?',
// as the Windows conversion does; invalid UTF-8 input bytes become '?' too.
std::string FromUtf8(std::string_view text, unsigned codePage);

// UTF-8 <-> UTF-16 for the few places that count or store UTF-16 code units (package info
// texts, the install record, lengths in the login block). Invalid input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Number of UTF-16 code units the UTF-8 text takes.
std::size_t Utf16Length(std::string_view text);

// ASCII-only case mapping, as the program's names and codes need (locale independent).
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

} // namespace korvex::platform
