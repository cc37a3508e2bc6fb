/*
 * Turns the regular files of the packages folder into catalog entries by splitting each name at
 * its last two underscores. The list text and the download paths are built from a fresh directory
 * scan on every call. SoftwareList and PathOf both go through Entries, so they agree on which
 * files are offered.
 */
#include "package_catalog.h"

#include <algorithm>
#include <filesystem>

#include "platform/code_page.h"

namespace korvex::server {

namespace {

bool EndsWithZip(const std::string& fileName)
{
    return fileName.size() >= 4 &&
           platform::EqualsIgnoreAsciiCase(std::string_view(fileName).substr(fileName.size() - 4),
                                           ".zip");
}

std::optional<CatalogEntry> EntryOf(const std::string& fileName)
{
    if (!EndsWithZip(fileName)) {
        return std::nullopt;
    }
    // For "my_tool_1.2_en.Zip" the last two underscores give name "my_tool", version "1.2" and
    // language "en". An empty part rejects the file.
    const std::string stem = fileName.substr(0, fileName.size() - 4);
    const std::size_t lastSeparator = stem.rfind('_');
    // A separator at 0 would leave no name and make lastSeparator - 1 wrap round.
    if (lastSeparator == std::string::npos || lastSeparator == 0) {
        return std::nullopt;
    }
    const std::size_t versionSeparator = stem.rfind('_', lastSeparator - 1);
    if (versionSeparator == std::string::npos || versionSeparator == 0 ||
        versionSeparator + 1 == lastSeparator || lastSeparator + 1 == stem.size()) {
        return std::nullopt;
    }
    return CatalogEntry{fileName, stem.substr(0, versionSeparator),
                        stem.substr(versionSeparator + 1, lastSeparator - versionSeparator - 1),
                        stem.substr(lastSeparator + 1)};
}

} // namespace

std::vector<CatalogEntry> PackageCatalog::Entries() const
{
    std::vector<CatalogEntry> entries;
    std::error_code error;
    // With the error_code form, a folder that cannot be opened gives an empty catalog rather than
    // an exception.
    for (const auto& file : std::filesystem::directory_iterator(folder_, error)) {
        if (!file.is_regular_file(error)) {
            continue;
        }
        if (auto entry = EntryOf(file.path().filename().string())) {
            entries.push_back(std::move(*entry));
        }
    }
    // Directory order is unspecified, and sorting keeps the list the same between requests.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.fileName < b.fileName; });
    return entries;
}

std::string PackageCatalog::SoftwareList() const
{
    std::string list;
    for (const auto& entry : Entries()) {
        // Each entry adds, for example, "tool,1.2,en;" with no separator at the end of the list
        // beyond the last ';'.
        list.append(entry.name).append(",").append(entry.version).append(",");
        list.append(entry.language).append(";");
    }
    return list;
}

std::optional<std::string> PackageCatalog::PathOf(const std::string& fileName) const
{
    // Package names ignore letter case, as file names do on the servers this one stands for;
    // clients ask for the make in lower case.
    for (const auto& entry : Entries()) {
        if (platform::EqualsIgnoreAsciiCase(entry.fileName, fileName)) {
            // The path uses the entry's own spelling, not the letter case the client asked with.
            return (std::filesystem::path(folder_) / entry.fileName).string();
        }
    }
    return std::nullopt;
}

} // namespace korvex::server
