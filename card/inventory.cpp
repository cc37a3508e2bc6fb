#include "card/inventory.h"

#include "core/global_data.h"
#include "card/card_layout.h"
#include "card/device_settings.h"
#include "package/install_journal.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/system_language.h"

#include <algorithm>
#include <utility>

namespace korvex {

namespace {

using Listing = std::vector<platform::FolderEntry>;

// The stored name of the first file (not folder) of the listing named name ignoring case.
const std::string* FindFile(const Listing& listing, std::string_view name)
{
    for (const platform::FolderEntry& entry : listing) {
        if (!entry.isDirectory && platform::EqualsIgnoreAsciiCase(entry.name, name)) {
            return &entry.name;
        }
    }
    return nullptr;
}

// Compares two texts character by character ignoring ASCII case, as version names are
// ranked: "V9.0" is higher than "V10.0".
int CompareIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
    };
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return lower(a[i]) < lower(b[i]) ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The last count characters of a UTF-8 text (the whole text when it is shorter).
std::string_view LastCharacters(std::string_view text, std::size_t count)
{
    std::size_t start = text.size();
    for (; count > 0 && start > 0; --count) {
        do {
            --start;
        } while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    }
    return text.substr(start);
}

// The language code a file name stands for: any "*.ini" gives the last two characters
// before the extension, upper case ("cfg_en.ini" gives EN, "setup.ini" UP); empty for
// other files.
std::string LanguageCodeOf(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos ||
        !platform::EqualsIgnoreAsciiCase(fileName.substr(dot + 1), "ini")) {
        return {};
    }
    return platform::AsciiUpper(LastCharacters(fileName.substr(0, dot), 2));
}

void WidenRange(std::pair<std::string, std::string>& range, const std::string& versionName)
{
    if (range.first.empty() || CompareIgnoringCase(versionName, range.first) < 0) {
        range.first = versionName;
    }
    if (range.second.empty() || CompareIgnoringCase(versionName, range.second) > 0) {
        range.second = versionName;
    }
}

// Adds the languages of one version folder to the make, when the folder holds diag.bin, and
// remembers the language file named after the last code met: the make's area comes from it.
void ScanVersion(const std::string& versionDir, const std::string& versionName, InstalledMake& make,
                 std::string& areaFile)
{
    Listing listing;
    if (!platform::ListFolder(versionDir, listing) || !FindFile(listing, kDiagProgramName)) {
        return;
    }
    std::set<std::string> seen; // names in lower case: one file on a FAT card
    for (const platform::FolderEntry& entry : listing) {
        if (entry.isDirectory || entry.name.starts_with('.') ||
            !seen.insert(platform::AsciiLower(entry.name)).second) {
            continue;
        }
        const std::string code = LanguageCodeOf(entry.name);
        if (code.empty()) {
            continue;
        }
        // The file named after the code, which need not be the file met.
        const std::string languageFile = "cfg_" + code + ".ini";
        const std::string* stored = FindFile(listing, languageFile);
        areaFile = versionDir + (stored ? *stored : languageFile);
        make.versionLanguages[versionName].push_back(code);
        WidenRange(make.languageRange[code], versionName);
    }
}

void ScanMake(const std::string& makeDir, const std::string& folderName,
              std::vector<InstalledMake>& makes, const std::set<std::string>& unfinished)
{
    Listing listing;
    if (!platform::ListFolder(makeDir, listing)) {
        return;
    }
    const std::string* icon = FindFile(listing, kMakeIconName);
    if (!icon) {
        return;
    }
    InstalledMake make;
    make.makeName = platform::AsciiLower(folderName);
    make.iconPath = makeDir + *icon;
    // Only the last language file of the walk decides the area class, so only that one is
    // read: one file per make instead of one per language file.
    std::string areaFile;
    for (const platform::FolderEntry& entry : listing) {
        if (entry.isDirectory &&
            !unfinished.contains(make.makeName + "/" + platform::AsciiLower(entry.name))) {
            ScanVersion(makeDir + entry.name + "/", entry.name, make, areaFile);
        }
    }
    if (!make.versionLanguages.empty()) {
        make.areaClass = AreaClassOf(areaFile);
        makes.push_back(std::move(make));
    }
}

// Sorts by makeName as unsigned bytes in the system ANSI code page, shorter prefix first.
void SortByAnsiName(std::vector<InstalledMake>& makes)
{
    const unsigned codePage = platform::SystemAnsiCodePage();
    std::vector<std::pair<std::string, InstalledMake>> keyed;
    keyed.reserve(makes.size());
    for (InstalledMake& make : makes) {
        keyed.emplace_back(platform::FromUtf8(make.makeName, codePage), std::move(make));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    makes.clear();
    for (auto& [key, make] : keyed) {
        makes.push_back(std::move(make));
    }
}

} // namespace

void ScanMakes(const std::string& vehiclesRoot, std::vector<InstalledMake>& makes,
               const std::set<std::string>& unfinished)
{
    Listing listing;
    if (!platform::ListFolder(vehiclesRoot, listing)) {
        return;
    }
    for (const platform::FolderEntry& entry : listing) {
        if (entry.isDirectory) {
            ScanMake(vehiclesRoot + entry.name + "/", entry.name, makes, unfinished);
        }
    }
}

void RefreshInventory(CGlobalData& data, std::string_view serial)
{
    data.installedMakes.clear();
    const std::string drive = data.cardList.DriveForSerial(serial);
    if (drive.empty()) {
        return;
    }
    std::set<std::string> unfinished;
    for (const std::string& version : UnfinishedVersions(ProductFolder(drive))) {
        // "Vehicles/<make>/<version>" as "make/version"
        unfinished.insert(platform::AsciiLower(version.substr(version.find('/') + 1)));
    }
    ScanMakes(VehiclesFolder(drive), data.installedMakes, unfinished);
    SortByAnsiName(data.installedMakes);
}

} // namespace korvex
