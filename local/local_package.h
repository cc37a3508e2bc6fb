#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

// One package file found in a folder on the PC.
struct LocalPackage {
    std::string path;            // full path of the package file: chosen folder, '/', file name
    std::uint32_t size = 0;      // bytes its unpacked tree takes: each file's low 32 bits, summed
    std::string infoText;        // the header's info text (at most 10 UTF-16 code units)
    std::string title;           // what the package list shows (see ScanPackageFolder)
    bool deviceSoftware = false; // the device's own software (IsDeviceSoftwarePackage)

    bool operator==(const LocalPackage&) const = default;
};

// The packages found by one scan, in the order the package list shows them.
using LocalPackageList = std::vector<LocalPackage>;

// Sorts by title, comparing UTF-16 code units (so "Z..." comes before "a..."); the order of
// equal titles is kept.
void SortByTitle(LocalPackageList& packages);

// The file name of a path, without its folder.
std::string FileNameOf(const std::string& path);

// The title of a package that holds no language file: its file name without the part from the
// last "." on.
std::string FallbackTitle(const std::string& packagePath);

// Whether the package file holds the device's own software: its make, the file name up to the
// first '_' (packages are named <make>_<version>_<language>.Zip), is the device software's make.
bool IsDeviceSoftwarePackage(const std::string& packagePath);

// The title a package's language file gives: key "title" of section "VER_INFO", its bytes read
// in `codePage` (empty when the key is absent or empty).
std::string TitleFromLanguageFile(const std::string& iniPath, unsigned codePage);

} // namespace korvex
