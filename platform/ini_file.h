#pragma once

#include <string>
#include <string_view>

namespace korvex::platform {

// INI ("private profile") files with the semantics Windows programs rely on. Files are bytes
// in a code page; these functions read and write bytes and leave conversion to the caller.
//
// - Section and key names compare case-insensitively (ASCII).
// - A value loses the blanks around it and one pair of surrounding quotes ("..." or '...').
// - The first of duplicate sections or keys wins.
// - The default is returned when the file, the section or the key is absent.
// - Writing creates the file, the section or the key as needed and leaves every other byte
//   of the file as it was; new lines take the file's line ending (CR LF for a new file).
// - Files are replaced atomically: written to a temporary name, flushed and renamed.

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view defaultValue);

// Parses the value as the Windows function does: optional blanks, an optional sign, then
// decimal digits (or 0x and hex digits); the rest is ignored; no digits give 0. The default
// is returned only when the file, section or key is absent.
int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                   int defaultValue);

// Sets the key in the section. Returns false when the file cannot be read or written.
bool WriteProfileString(const std::string& path, std::string_view section,
                        std::string_view key, std::string_view value);

} // namespace korvex::platform
