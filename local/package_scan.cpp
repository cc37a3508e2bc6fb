#include "local/package_scan.h"

#include <algorithm>
#include <filesystem>

#include "card/region_code_table.h"
#include "local/package_contents.h"
#include "platform/folder_tree.h"
#include "platform/stop_event.h"
#include "package/package_header.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/system_language.h"
#include "platform/user_folders.h"
#include "zip/extract_entry.h"
#include "zip/zip_archive.h"

namespace korvex {
namespace {

constexpr const char* kEnglishLanguageFile = "cfg_en.ini";
// The one language file of a package is extracted under this name and removed after reading.
constexpr const char* kExtractedLanguageFile = "title.ini";

bool HasZipExtension(const std::string& name)
{
    return name.size() > 4 &&
           platform::EqualsIgnoreAsciiCase(std::string_view(name).substr(name.size() - 4), ".zip");
}

// The title the package's language file gives, or nothing when it holds none.
std::optional<std::string> TitleInPackage(ZipArchive& archive, const PackageContents& contents,
                                          const ScanSettings& settings)
{
    auto file = contents.FindFile("cfg_" + settings.regionCode + ".ini");
    if (!file) {
        file = contents.FindFile(kEnglishLanguageFile);
    }
    if (!file) {
        return std::nullopt;
    }
    const std::string extracted = archive.RootFolder() + kExtractedLanguageFile;
    // Removes what an earlier extraction left, without throwing: the scan runs on a worker
    // thread, where a throw would end the program.
    std::error_code ignored;
    std::filesystem::remove(extracted, ignored);
    // A damaged entry still leaves what could be read, as a full extraction would.
    ExtractEntry(archive, file->entry, kExtractedLanguageFile);
    std::string title = TitleFromLanguageFile(extracted, settings.titleCodePage);
    std::filesystem::remove(extracted, ignored);
    return title;
}

// A fresh private folder for the language files of one scan; empty when none can be made.
// Its name begins with "." so that it can never be the unpack folder of a package.
std::string MakeWorkFolder()
{
    return platform::MakePrivateWorkFolder(".local-scan-");
}

} // namespace

ScanSettings ScanSettingsForSystemLanguage()
{
    const platform::LangId language = platform::CurrentLanguageSettings().systemLanguage;
    return ScanSettings{RegionCodeForLanguage(language), platform::DefaultAnsiCodePage(language)};
}

std::vector<std::string> ListZipFiles(const std::string& folder)
{
    std::vector<platform::FolderEntry> entries;
    std::vector<std::string> paths;
    if (!platform::ListFolder(folder, entries)) {
        return paths;
    }
    for (const auto& entry : entries) {
        if (!entry.isDirectory && HasZipExtension(entry.name)) {
            paths.push_back(JoinPath(folder, entry.name));
        }
    }
    return paths;
}

std::vector<std::string> LeftOutCandidates(const std::string& folder, const LocalPackageList& found)
{
    std::vector<std::string> leftOut;
    for (std::string& path : ListZipFiles(folder)) {
        const bool isFound = std::any_of(found.begin(), found.end(),
                                         [&](const LocalPackage& p) { return p.path == path; });
        if (!isFound) {
            leftOut.push_back(std::move(path));
        }
    }
    return leftOut;
}

std::optional<LocalPackage> ScanPackage(const std::string& path, const ScanSettings& settings,
                                        const std::string& workFolder)
{
    PackageHeader header;
    if (!ReadPackageHeader(path, &header)) {
        return std::nullopt;
    }
    auto archive = OpenArchive(path, workFolder);
    if (!archive) {
        return std::nullopt;
    }
    const PackageContents contents(*archive);
    LocalPackage package{
        path, contents.UnpackedSize(), header.infoText, {}, IsDeviceSoftwarePackage(path)};
    std::optional<std::string> title;
    if (!workFolder.empty()) {
        title = TitleInPackage(*archive, contents, settings);
    }
    package.title = title ? *title : FallbackTitle(path);
    return package;
}

LocalPackageList ScanPackageFolder(const std::string& folder, const ScanSettings& settings,
                                   const ScanProgress& progress, const platform::StopEvent* stop)
{
    const std::vector<std::string> candidates = ListZipFiles(folder);
    const std::string workFolder = MakeWorkFolder();
    LocalPackageList packages;
    if (progress) {
        progress(0, candidates.size());
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (stop != nullptr && stop->IsSignalled()) {
            break;
        }
        if (auto package = ScanPackage(candidates[i], settings, workFolder)) {
            packages.push_back(std::move(*package));
        }
        if (progress) {
            progress(i + 1, candidates.size());
        }
    }
    if (!workFolder.empty()) {
        platform::DeleteTree(workFolder);
    }
    SortByTitle(packages);
    return packages;
}

} // namespace korvex
