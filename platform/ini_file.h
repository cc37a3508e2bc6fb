#pragma once

#include <string>
#include <string_view>

namespace korvex::platform {

// INI ("private profile") files with the semantics Windows programs rely on. Files are bytes
// in a code page; these functions read and write bytes and leave conversion to the caller.
//
// - Lines end in CR LF, LF or CR. A section starts with a line "[name]"; key lines read
//   "key=value". Lines starting with ';', lines without '=' and keys before the first section
//   hold no key. A UTF-8 byte order mark at the start of the file is skipped.
// - Section and key names compare case-insensitively (ASCII), without surrounding blanks.
// - A value loses the blanks around it and one pair of surrounding quotes ("..." or '...');
//   "key=" is present with an empty value.
// - The first of duplicate sections or keys wins: only the first section of a name is read.
// - The default is returned when the file, the section or the key is absent.
// - Writing creates the file, the section or the key as needed and leaves every other byte
//   of the file as it was: an existing key's line becomes "key=value" (the key spelled as in
//   the file), a new key follows the section's last non-blank line, a new section goes at the
//   end. New lines take the file's line ending (CR LF for a new file).
// - Files are replaced atomically: written to a temporary name, flushed and renamed. The file
//   keeps its permission bits; a read-only file is rewritten and stays read-only (unpacked
//   files are often read-only, and the program adjusts them).

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view defaultValue);

// Parses the value as the Windows function does: optional blanks, an optional sign, then
// decimal digits (or 0x and hex digits); the rest is ignored; no digits give 0. The default
// is returned only when the file, section or key is absent.
int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                   int defaultValue);

// Sets the key in the section. Returns false when the file cannot be read or written, and
// (writing nothing) for an empty section or key name, a line break in any of the three, a ']'
// in the section name, or a key name that contains '=' or starts with '[' or ';': such a
// write would change the structure of the file instead of setting one value.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

} // namespace korvex::platform
