// Scans a folder of packages in one of two ways and prints each package's title and size, so
// that a whole-program timer can compare them on the same folder and their outputs can be
// compared byte for byte:
//   scan     the page's scan: sizes from the zip directory, only the language file extracted;
//   extract  unpacking every package completely into a temporary folder, finding the language
//            file in the unpacked tree and measuring the tree (removed after each package).

#include "local/local_package.h"
#include "local/package_scan.h"
#include "platform/folder_tree.h"
#include "package/package_header.h"
#include "platform/file_system.h"
#include "platform/user_folders.h"
#include "zip/unzip_to_folder.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace korvex;

std::optional<LocalPackage> ExtractPackage(const std::string& path, const ScanSettings& settings,
                                           const std::string& temporaryRoot)
{
    PackageHeader header;
    if (!ReadPackageHeader(path, &header)) {
        return std::nullopt;
    }
    const std::string folder = temporaryRoot + FileNameOf(path) + '/';
    platform::DeleteTree(folder);
    platform::CreateFolders(folder);
    if (!UnzipToFolder(path, folder)) {
        platform::DeleteTree(folder);
        return std::nullopt;
    }
    auto languageFile = FindFileInTree(folder, "cfg_" + settings.regionCode + ".ini");
    if (!languageFile) {
        languageFile = FindFileInTree(folder, "cfg_en.ini");
    }
    LocalPackage package{path, FolderSize(folder), header.infoText, {}};
    package.title = languageFile ? TitleFromLanguageFile(*languageFile, settings.titleCodePage)
                                 : FallbackTitle(path);
    platform::DeleteTree(folder);
    return package;
}

LocalPackageList ExtractEveryPackage(const std::string& folder, const ScanSettings& settings)
{
    const std::string temporaryRoot = platform::PrivateTempFolder();
    LocalPackageList packages;
    for (const std::string& path : ListZipFiles(folder)) {
        if (auto package = ExtractPackage(path, settings, temporaryRoot)) {
            packages.push_back(std::move(*package));
        }
    }
    SortByTitle(packages);
    return packages;
}

} // namespace

int main(int argc, char** argv)
{
    const bool scan = argc == 3 && std::strcmp(argv[1], "scan") == 0;
    const bool extract = argc == 3 && std::strcmp(argv[1], "extract") == 0;
    if (!scan && !extract) {
        std::fprintf(stderr, "usage: %s scan|extract PACKAGE_FOLDER\n", argv[0]);
        return 2;
    }
    const ScanSettings settings = ScanSettingsForSystemLanguage();
    const LocalPackageList packages =
        scan ? ScanPackageFolder(argv[2], settings) : ExtractEveryPackage(argv[2], settings);
    for (const LocalPackage& package : packages) {
        std::printf("%s\t%u\t%s\n", package.title.c_str(), package.size,
                    FileNameOf(package.path).c_str());
    }
    return 0;
}
