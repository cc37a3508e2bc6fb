#pragma once

#include "local/local_package.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

namespace platform {
class StopEvent;
}

// What a scan needs to know about the user's language.
struct ScanSettings {
    std::string regionCode;        // names the language file cfg_<code>.ini, e.g. "CN"
    unsigned titleCodePage = 1252; // the code page the titles' bytes are read in
};

// The settings of the system language: its region code (RegionCodeForLanguage) and its
// default ANSI code page.
ScanSettings ScanSettingsForSystemLanguage();

// The package candidates of a folder: its files (not folders) whose names end in ".zip",
// ASCII case ignored, as full paths in the order the file system lists them.
std::vector<std::string> ListZipFiles(const std::string& folder);

// Examines one candidate without unpacking it. Nothing when the package header is refused or
// the archive cannot be opened. Otherwise:
// - size: the total a full extraction would write (see PackageContents);
// - title: from cfg_<regionCode>.ini found anywhere in the package, else from cfg_en.ini (file
//   names compared ignoring ASCII case; the first match in the archive's directory order wins),
//   else the file name without its extension. Only that one file is extracted, into
//   `workFolder` (an existing folder ending in '/'), and removed again after reading;
// - info text: the header's.
std::optional<LocalPackage> ScanPackage(const std::string& path, const ScanSettings& settings,
                                        const std::string& workFolder);

// The candidates of the folder that are not among the found packages (files that a scan left
// out because they are no packages), in the order ListZipFiles gives them.
std::vector<std::string> LeftOutCandidates(const std::string& folder,
                                           const LocalPackageList& found);

// Reports how many candidates have been examined of how many.
using ScanProgress = std::function<void(std::size_t examined, std::size_t total)>;

// Examines every candidate of the folder and returns the packages sorted by title. The
// language files are extracted into a private temporary folder that is removed at the end;
// without one, titles fall back to file names. Stops early, returning what it has, once `stop`
// is signalled. `progress` (when given) is called before the first and after each candidate.
LocalPackageList ScanPackageFolder(const std::string& folder, const ScanSettings& settings,
                                   const ScanProgress& progress = {},
                                   const platform::StopEvent* stop = nullptr);

} // namespace korvex
