#include "package/install_package.h"

#include "core/message_target.h"
#include "core/messages.h"
#include "package/copy_tree.h"
#include "package/device_adjustments.h"
#include "platform/folder_tree.h"
#include "package/package_header.h"
#include "platform/file_system.h"
#include "platform/user_folders.h"
#include "zip/unzip_to_folder.h"
#include "zip/zip_archive.h"

namespace korvex {
namespace {

// What differs between the online and the local installation.
struct InstallVariant {
    std::function<void(std::uint32_t)> announceTotal; // may be empty
    std::function<void(std::uint32_t)> fileCopied;
};

std::string Megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + 1048575) / 1048576) + " MB";
}

// What stopped an installation, with the values its text names.
struct Stop {
    InstallProblem problem = InstallProblem::None;
    std::vector<std::string> values;

    explicit operator bool() const { return problem != InstallProblem::None; }
};

// A stop when the volume holding `folder` has less than `needed` bytes free.
Stop LackOfSpace(const std::string& folder, std::uint64_t needed, InstallProblem problem)
{
    const auto free = platform::FreeSpace(folder);
    if (!free || *free >= needed) {
        return {};
    }
    return {problem, {Megabytes(needed), Megabytes(*free)}};
}

// Unpacks the package into `folder`. A stop when it could not be unpacked completely.
Stop Unpack(const std::string& packagePath, const std::string& folder, InstallResult& result)
{
    auto archive = OpenArchive(packagePath, folder);
    if (!archive) {
        return {InstallProblem::NotAnArchive, {}};
    }
    if (Stop lack = LackOfSpace(folder, archive->UnpackedSize(), InstallProblem::NoRoomToUnpack)) {
        return lack;
    }
    UnzipResult unzip;
    if (!UnzipToFolder(*archive, &unzip)) {
        return {InstallProblem::UnpackFailed, {}};
    }
    if (unzip.damagedEntries > 0) {
        return {InstallProblem::PackageDamaged,
                {std::to_string(unzip.damagedEntries), unzip.firstFailure}};
    }
    result.skippedEntries = unzip.failedEntries;
    return {};
}

// The per-device adjustments. A stop when one failed.
Stop Adjust(const PackageInstall& install, const std::string& tree, const PackageHeader& header)
{
    std::string error;
    const bool adjusted =
        (install.deviceSoftware
             ? WriteUpdateShowSerial(tree, install.serial, &error)
             : WriteConfigurationFile(tree, install.packagePath, header, &error)) &&
        KeepCardSerial(tree, install.serial, &error);
    return adjusted ? Stop{} : Stop{InstallProblem::AdjustmentFailed, {error}};
}

// Every step after the header check; a stop when the installation stopped.
Stop Install(const InstallVariant& variant, const PackageInstall& install,
             const PackageHeader& header, InstallResult& result)
{
    const std::string& packagePath = install.packagePath;
    const std::string& destination = install.productFolder;
    if (!platform::DirectoryExists(destination)) {
        return {InstallProblem::CardFolderMissing, {destination}};
    }
    const std::string temporaryRoot = platform::PrivateTempFolder();
    if (temporaryRoot.empty()) {
        return {InstallProblem::NoTemporaryFolder, {}};
    }
    const std::string tree = UnpackFolderFor(temporaryRoot, packagePath);
    DeleteFolderTree(tree);
    if (!platform::CreateFolders(tree)) {
        return {InstallProblem::TemporaryFolderFailed, {tree}};
    }
    if (Stop stop = Unpack(packagePath, tree, result)) {
        return stop;
    }
    if (Stop stop = Adjust(install, tree, header)) {
        return stop;
    }
    std::uint32_t treeSize = 0;
    if (Stop lack = LackOfSpace(destination, CopySpaceNeeded(tree, destination, &treeSize),
                                InstallProblem::NoRoomOnCard)) {
        return lack;
    }
    if (variant.announceTotal) {
        variant.announceTotal(treeSize);
    }
    std::string error;
    if (!CopyTree(tree, destination, variant.fileCopied, &error)) {
        return {InstallProblem::CopyFailed, {error}};
    }
    DeleteFolderTree(tree);
    return {};
}

bool InstallWith(const InstallVariant& variant, const PackageInstall& install,
                 InstallResult* result)
{
    InstallResult outcome;
    PackageHeader header;
    Stop stop{InstallProblem::HeaderInvalid, {}};
    if (ReadPackageHeader(install.packagePath, &header)) {
        stop = Install(variant, install, header, outcome);
    }
    outcome.installed = !stop;
    outcome.problem = stop.problem;
    outcome.values = std::move(stop.values);
    if (result != nullptr) {
        *result = outcome;
    }
    return outcome.installed;
}

} // namespace

std::string UnpackFolderFor(const std::string& temporaryRoot, const std::string& packagePath)
{
    std::string name = packagePath.substr(packagePath.find_last_of('/') + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) {
        name.erase(dot);
    }
    if (name.empty() || name == "." || name == "..") {
        name = "package";
    }
    return JoinPath(temporaryRoot, name) + '/';
}

bool InstallPackage(MessageTarget& page, const PackageInstall& install, InstallResult* result)
{
    const InstallVariant variant{
        [&page](std::uint32_t total) { page.Post(WM_COPY_PROGRESS, kCopyTotal, total); },
        [&page](std::uint32_t size) { page.Post(WM_COPY_PROGRESS, kCopyBytes, size); },
    };
    return InstallWith(variant, install, result);
}

bool InstallPackage(const std::function<void(std::uint32_t)>& advanceProgress,
                    const PackageInstall& install, InstallResult* result)
{
    const InstallVariant variant{{}, advanceProgress};
    return InstallWith(variant, install, result);
}

} // namespace korvex
