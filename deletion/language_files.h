#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace korvex {

// True when the file belongs to the language and goes when that language is deleted: its
// upper-case name contains the code followed by ".DAT", ".CAB" or ".INI" somewhere after its
// first character ("cfg_en.ini", "OPEN.DAT" and "XEN.CAB" for EN, but not "EN.DAT"). The code
// is compared as given, so it matches only in upper case.
bool IsLanguageFile(std::string_view fileName, std::string_view language);

// True when a version folder's entry is one of the language's files DeleteLanguageFiles
// deletes: a file, not a folder, whose name does not begin with "." and is a language file.
bool IsDeletableLanguageFile(const platform::FolderEntry& entry, std::string_view language);

// Deletes the language's files from a version folder (ending in '/'): only files, never those
// whose names begin with "."; read-only files lose that attribute first. Files that cannot be
// deleted are skipped. The folder itself and the version's other files stay. Returns how many
// of the language's files could not be deleted, or nothing, deleting nothing, when the folder
// cannot be listed.
std::optional<int> DeleteLanguageFiles(const std::string& versionFolder, std::string_view language);

} // namespace korvex
