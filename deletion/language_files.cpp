#include "deletion/language_files.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/code_page.h"
#include "platform/file_system.h"

namespace korvex {

namespace {

// Removes one file of the card; false when it is still there. A symbolic link is removed
// without touching its target's attributes, so a link cannot make a file elsewhere writable.
bool RemoveFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
        platform::SetFileAttributes(path, platform::kAttrNormal);
    }
    std::filesystem::remove(path, error);
    return !error;
}

} // namespace

bool IsLanguageFile(std::string_view fileName, std::string_view language)
{
    const std::string upperName = platform::AsciiUpper(fileName);
    for (const std::string_view extension : {".DAT", ".CAB", ".INI"}) {
        const std::string pattern = std::string(language) + std::string(extension);
        if (upperName.find(pattern, 1) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool IsDeletableLanguageFile(const platform::FolderEntry& entry, std::string_view language)
{
    return !entry.isDirectory && !entry.name.starts_with('.') &&
           IsLanguageFile(entry.name, language);
}

std::optional<int> DeleteLanguageFiles(const std::string& versionFolder, std::string_view language)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(versionFolder, entries)) {
        return std::nullopt;
    }
    int leftOver = 0;
    for (const platform::FolderEntry& entry : entries) {
        if (IsDeletableLanguageFile(entry, language) && !RemoveFile(versionFolder + entry.name)) {
            ++leftOver;
        }
    }
    return leftOver;
}

} // namespace korvex
