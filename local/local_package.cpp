/*
 * Helpers for package files found on the PC: sorting the list by title, taking a file name or a
 * fallback title from a path, telling device-software packages by their make, and reading a title
 * from a package's language file.
 */
#include "local/local_package.h"

#include "core/update_item.h"
#include "platform/code_page.h"
#include "platform/ini_file.h"

#include <algorithm>

namespace korvex {

void SortByTitle(LocalPackageList& packages)
{
    // Each title is converted to UTF-16 once, before sorting, and the packages are moved in and
    // back out rather than copied.
    std::vector<std::pair<std::u16string, LocalPackage>> keyed;
    keyed.reserve(packages.size());
    for (auto& package : packages) {
        keyed.emplace_back(platform::Utf8ToUtf16(package.title), std::move(package));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    packages.clear();
    for (auto& [key, package] : keyed) {
        packages.push_back(std::move(package));
    }
}

std::string FileNameOf(const std::string& path)
{
    // With no '/' the position is npos, and npos + 1 wraps to 0, giving the whole path;
    // "dir/a_b.Zip" gives "a_b.Zip".
    return path.substr(path.find_last_of('/') + 1);
}

std::string FallbackTitle(const std::string& packagePath)
{
    std::string name = FileNameOf(packagePath);
    // Only the last dot counts: "x.tar.Zip" becomes "x.tar"; a name with no dot is kept whole.
    if (const auto dot = name.rfind('.'); dot != std::string::npos) {
        name.erase(dot);
    }
    return name;
}

bool IsDeviceSoftwarePackage(const std::string& packagePath)
{
    const std::string name = FileNameOf(packagePath);
    // A name with no '_' is compared whole as the make.
    return IsDeviceSoftware(name.substr(0, name.find('_')));
}

std::string TitleFromLanguageFile(const std::string& iniPath, unsigned codePage)
{
    return platform::ToUtf8(platform::ReadProfileString(iniPath, "VER_INFO", "title", ""),
                            codePage);
}

} // namespace korvex
