/*
 * Installs a package file onto the card. InstallWith reads the package header; Install then checks
 * the destination folder, unpacks into a per-package folder under a private temporary root,
 * applies one per-device adjustment, checks the card's free space, copies the tree over and
 * deletes it. Each step returns an empty string on success or a reason text, and the first reason
 * ends the chain and becomes InstallResult.reason. The two public overloads differ only in the
 * InstallVariant they pass: its marker and its progress callbacks.
 */
#include "online/install_package.h"

#include "app/message_target.h"
#include "app/messages.h"
#include "online/copy_tree.h"
#include "online/device_adjustments.h"
#include "online/folder_tree.h"
#include "online/package_header.h"
#include "platform/file_system.h"
#include "platform/user_folders.h"
#include "zip/unzip_to_folder.h"
#include "zip/zip_archive.h"

namespace korvex {
namespace {

// What differs between the online and the local installation.
struct InstallVariant {
    // A package path containing this text gets the serial written into its tree instead of a
    // configuration file.
    std::string updateShowMarker;
    std::function<void(std::uint32_t)> announceTotal; // may be empty
    // Handed to CopyTree as its progress callback.
    std::function<void(std::uint32_t)> fileCopied;
};

std::string Megabytes(std::uint64_t bytes)
{
    // Rounds up to whole megabytes: 1 byte gives "1 MB", 1048577 bytes give "2 MB".
    return std::to_string((bytes + 1048575) / 1048576) + " MB";
}

// A reason when the volume holding `folder` has less than `needed` bytes free.
std::string LackOfSpace(const std::string& folder, std::uint64_t needed, const char* what)
{
    const auto free = platform::FreeSpace(folder);
    // Free space that cannot be read does not block the installation; only a known shortfall does.
    if (!free || *free >= needed) {
        return {};
    }
    return std::string("Not enough space ") + what + ": the package needs " + Megabytes(needed) +
           ", " + Megabytes(*free) + " are free.";
}

// Unpacks the package into `folder`. A reason when it could not be unpacked completely.
std::string Unpack(const std::string& packagePath, const std::string& folder, InstallResult& result)
{
    {
        // The archive object lives only in this block, so it is destroyed before UnzipToFolder
        // reads the package again.
        auto archive = OpenArchive(packagePath, folder);
        if (!archive) {
            return "The package is not a readable zip archive.";
        }
        if (auto lack = LackOfSpace(folder, archive->UnpackedSize(), "for unpacking");
            !lack.empty()) {
            return lack;
        }
    }
    UnzipResult unzip;
    if (!UnzipToFolder(packagePath, folder, &unzip)) {
        return "The package could not be unpacked.";
    }
    // Damaged entries stop the installation; failed entries are only counted in skippedEntries.
    if (unzip.damagedEntries > 0) {
        return "The package is damaged (" + std::to_string(unzip.damagedEntries) +
               " entries could not be unpacked; first: " + unzip.firstFailure + ").";
    }
    result.skippedEntries = unzip.failedEntries;
    return {};
}

// The per-device adjustments. A reason when one failed.
std::string Adjust(const std::string& packagePath, const std::string& tree,
                   const PackageHeader& header, const std::string& serial,
                   const InstallVariant& variant)
{
    std::string error;
    const bool updateShow = packagePath.find(variant.updateShowMarker) != std::string::npos;
    const bool adjusted = updateShow ? WriteUpdateShowSerial(tree, serial, &error)
                                     : WriteConfigurationFile(tree, packagePath, header, &error);
    return adjusted ? std::string() : "The package could not be adjusted: " + error + ".";
}

// Every step after the header check; a reason when the installation stopped.
std::string Install(const InstallVariant& variant, const std::string& packagePath,
                    const std::string& destination, const std::string& serial,
                    const PackageHeader& header, InstallResult& result)
{
    if (!platform::DirectoryExists(destination)) {
        return "The card folder " + destination + " is missing; was the card removed?";
    }
    const std::string temporaryRoot = platform::PrivateTempFolder();
    if (temporaryRoot.empty()) {
        return "No private temporary folder is available for unpacking.";
    }
    const std::string tree = UnpackFolderFor(temporaryRoot, packagePath);
    // A tree left under the same name by an earlier run is removed first, so the folder holds only
    // this package's files.
    DeleteFolderTree(tree);
    if (!platform::CreateFolders(tree)) {
        return "The temporary folder " + tree + " could not be created.";
    }
    if (auto reason = Unpack(packagePath, tree, result); !reason.empty()) {
        return reason;
    }
    if (auto reason = Adjust(packagePath, tree, header, serial, variant); !reason.empty()) {
        return reason;
    }
    // The space check runs after unpacking and adjusting, because CopySpaceNeeded measures the
    // finished tree against the destination.
    if (auto reason = LackOfSpace(destination, CopySpaceNeeded(tree, destination), "on the card");
        !reason.empty()) {
        return reason;
    }
    // Only the page variant announces a total; the local variant leaves announceTotal empty.
    if (variant.announceTotal) {
        variant.announceTotal(FolderSize(tree));
    }
    std::string error;
    // When this step or an earlier one fails, the temporary tree stays in place until the next
    // installation under the same name deletes it.
    if (!CopyTree(tree, destination, variant.fileCopied, &error)) {
        return "Copying onto the card failed: " + error + ".";
    }
    DeleteFolderTree(tree);
    return {};
}

bool InstallWith(const InstallVariant& variant, const std::string& packagePath,
                 const std::string& destination, const std::string& serial, InstallResult* result)
{
    InstallResult outcome;
    PackageHeader header;
    // Without a readable header nothing is unpacked, and installed stays false.
    if (!ReadPackageHeader(packagePath, &header)) {
        outcome.reason = "The package header is missing or damaged.";
    } else {
        outcome.reason = Install(variant, packagePath, destination, serial, header, outcome);
        outcome.installed = outcome.reason.empty();
    }
    // The result is optional; when it is given, the whole outcome is copied into it, reason
    // included.
    if (result != nullptr) {
        *result = outcome;
    }
    return outcome.installed;
}

} // namespace

std::string UnpackFolderFor(const std::string& temporaryRoot, const std::string& packagePath)
{
    // For "/card/pkg/Map.v2.zip" this gives "Map.v2". A path without a slash yields npos + 1 = 0,
    // so the whole path becomes the name.
    std::string name = packagePath.substr(packagePath.find_last_of('/') + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) {
        name.erase(dot);
    }
    // Names that would point at the temporary root itself or at its parent fall back to "package".
    if (name.empty() || name == "." || name == "..") {
        name = "package";
    }
    return JoinPath(temporaryRoot, name) + '/';
}

bool InstallPackage(MessageTarget& page, const std::string& packagePath,
                    const std::string& destinationFolder, const std::string& serial,
                    InstallResult* result)
{
    // Both callbacks post WM_COPY_PROGRESS to the page, one tagged kCopyTotal and the other
    // kCopyBytes.
    const InstallVariant variant{
        "/virirurira",
        [&page](std::uint32_t total) { page.Post(WM_COPY_PROGRESS, kCopyTotal, total); },
        [&page](std::uint32_t size) { page.Post(WM_COPY_PROGRESS, kCopyBytes, size); },
    };
    return InstallWith(variant, packagePath, destinationFolder, serial, result);
}

bool InstallPackage(const std::function<void(std::uint32_t)>& advanceProgress,
                    const std::string& packagePath, const std::string& destinationFolder,
                    const std::string& serial, InstallResult* result)
{
    // This variant uses a different marker, announces no total, and reports copying only through
    // the caller's function.
    const InstallVariant variant{"ViriruRira", {}, advanceProgress};
    return InstallWith(variant, packagePath, destinationFolder, serial, result);
}

} // namespace korvex
