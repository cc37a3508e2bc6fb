/*
 * Walks a folder tree through ListFolder, recursing into each sub-folder as soon as it is met.
 * FindFileInTree returns the first file matching a name in any ASCII case, and FolderSize adds up
 * file sizes in 32 bits; both build child paths with JoinPath.
 */
#include "platform/folder_tree.h"

#include "platform/code_page.h"
#include "platform/file_system.h"

#include <filesystem>
#include <vector>

namespace korvex {

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // An empty folder gives "/name"; "pkg/" gives "pkg/name" rather than "pkg//name".
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + '/' + name;
}

std::optional<std::string> FindFileInTree(const std::string& folder, const std::string& name)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries)) {
        return std::nullopt;
    }
    for (const auto& entry : entries) {
        if (entry.name.empty() || entry.name.front() == '.') {
            continue;
        }
        const std::string path = JoinPath(folder, entry.name);
        // A match deep in an earlier sub-folder wins over a later match in this folder.
        if (entry.isDirectory) {
            if (auto found = FindFileInTree(path, name)) {
                return found;
            }
        } else if (platform::EqualsIgnoreAsciiCase(entry.name, name)) {
            return path;
        }
    }
    return std::nullopt;
}

std::uint32_t FolderSize(const std::string& folder)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries)) {
        return 0;
    }
    std::uint32_t total = 0;
    // Unlike the search, this sum does not skip names beginning with ".".
    for (const auto& entry : entries) {
        const std::string path = JoinPath(folder, entry.name);
        if (entry.isDirectory) {
            total += FolderSize(path);
        } else {
            std::error_code error;
            const auto size = std::filesystem::file_size(path, error);
            // A file whose size cannot be read adds 0.
            total += error ? 0 : static_cast<std::uint32_t>(size);
        }
    }
    return total;
}

} // namespace korvex
