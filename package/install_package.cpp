#include "package/install_package.h"

#include "core/message_target.h"
#include "core/messages.h"
#include "package/card_staging.h"
#include "package/device_adjustments.h"
#include "package/install_journal.h"
#include "package/package_header.h"
#include "package/package_plan.h"
#include "package/read_back.h"
#include "platform/card_volume.h"
#include "platform/fat_names.h"
#include "platform/file_system.h"

#include "zip/zip_archive.h"

#include <optional>

#include <unistd.h>

namespace korvex {
namespace {

// What differs between the online and the local installation.
struct InstallVariant {
    std::function<void(std::uint32_t)> announceTotal; // may be empty
    std::function<void(std::uint32_t)> fileWritten;
    std::function<void()> verifying; // may be empty
};

std::string Megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + 1048575) / 1048576) + " MB";
}

InstallStop LackOfSpace(const std::string& folder, std::uint64_t needed)
{
    const auto free = platform::FreeSpace(folder);
    if (!free || *free >= needed) {
        return {};
    }
    return {InstallProblem::NoRoomOnCard, {Megabytes(needed), Megabytes(*free)}};
}

// The staging folder of one package in the product folder: removed with everything in it when
// the installation ends, however it ends, and the removal flushed, so that a run that reports
// a failure has nothing of the package left on the card either.
class Staging {
public:
    Staging(std::string productFolder, std::string folder)
        : productFolder_(std::move(productFolder)), folder_(std::move(folder))
    {
    }
    ~Staging()
    {
        if (!kept_ && platform::DirectoryExists(folder_)) {
            platform::DeleteTree(folder_);
            platform::SyncFileSystem(productFolder_);
        }
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const std::string& Folder() const { return folder_; }
    // Leaves the folder for the next run, which finishes putting it in place.
    void Keep() { kept_ = true; }

private:
    std::string productFolder_;
    std::string folder_;
    bool kept_ = false;
};

// The per-device adjustments in the staging folder; the files they wrote go into `changed`.
InstallStop Adjust(const PackageInstall& install, const std::string& tree,
                   const PackageHeader& header, std::vector<std::string>& changed)
{
    std::string error;
    std::string deviceFile;
    std::string rootCfg;
    const bool adjusted =
        (install.deviceSoftware
             ? WriteUpdateShowSerial(tree, install.serial, &error, &deviceFile)
             : WriteConfigurationFile(tree, install.packagePath, header, &error, &deviceFile)) &&
        KeepCardSerial(tree, install.serial, &error, &rootCfg);
    for (std::string* path : {&deviceFile, &rootCfg}) {
        if (!path->empty()) {
            changed.push_back(std::move(*path));
        }
    }
    return adjusted ? InstallStop{} : InstallStop{InstallProblem::AdjustmentFailed, {error}};
}

// Waits for the read-back of the package's files, queued as they were written. A file that
// reads back wrong fails the package.
InstallStop ReadBack(ReadBackCheck& check, const std::string& staging)
{
    if (const auto wrong = check.Finish()) {
        return {InstallProblem::ReadBackFailed, {wrong->substr(staging.size())}};
    }
    return {};
}

// Reads back the files the adjustments wrote, against the CRC of what was written.
InstallStop ReadBackChanged(ReadBackCheck& check, const std::string& staging,
                            const std::vector<std::string>& changed)
{
    for (const std::string& path : changed) {
        if (const auto crc = platform::CachedCrc32(path)) {
            check.Add({path, *crc});
        }
    }
    return ReadBack(check, staging);
}

InstallStop Flush(const std::string& folder, InstallProblem problem)
{
    if (platform::SyncFileSystem(folder)) {
        return {};
    }
    return problem == InstallProblem::WriteFailed
               ? InstallStop{problem, {folder, "the card could not be flushed"}}
               : InstallStop{problem, {"the card could not be flushed at " + folder}};
}

// Puts the flushed, checked staging folder in place under the journal. A failure leaves the
// journal and the staging folder, so the versions stay hidden until the next run finishes
// placing them.
InstallStop Place(const std::string& product, Staging& staging, const PackagePlan& plan)
{
    const std::string& folder = staging.Folder();
    const std::string withoutSlash = folder.substr(0, folder.size() - 1);
    const std::string stagingName = withoutSlash.substr(withoutSlash.rfind('/') + 1);
    if (!WriteJournal(product, stagingName, plan.versions)) {
        return {InstallProblem::WriteFailed, {JournalPath(product), "cannot write the journal"}};
    }
    if (InstallStop stop = Flush(product, InstallProblem::WriteFailed)) {
        return stop;
    }
    std::string error;
    if (!PlaceStaged(folder, product, plan.versions, error) || !platform::SyncFileSystem(product)) {
        staging.Keep();
        return {InstallProblem::PlacingFailed, {error.empty() ? "cannot flush the card" : error}};
    }
    unlink(JournalPath(product).c_str());
    platform::DeleteTree(folder);
    return Flush(product, InstallProblem::PlacingFailed);
}

// Every step after the header check.
InstallStop Install(const InstallVariant& variant, const PackageInstall& install,
                    const PackageHeader& header)
{
    const std::string& product = install.productFolder;
    if (!platform::DirectoryExists(product)) {
        return {InstallProblem::CardFolderMissing, {product}};
    }
    if (!RecoverCard(product)) {
        return {InstallProblem::WriteFailed,
                {product, "the leftovers of an interrupted installation cannot be removed"}};
    }
    const std::string stagingFolder = NewStagingFolder(product);
    auto archive = OpenArchive(install.packagePath, stagingFolder);
    if (!archive) {
        return {InstallProblem::NotAnArchive, {}};
    }
    PackagePlan plan;
    if (InstallStop stop = PlanPackage(*archive, platform::AllocationUnit(product), plan)) {
        return stop;
    }
    if (InstallStop stop = LackOfSpace(product, plan.spaceNeeded)) {
        return stop;
    }
    if (!platform::CreateFolders(stagingFolder)) {
        return {InstallProblem::StagingFolderFailed, {stagingFolder}};
    }
    Staging staging(product, stagingFolder);
    if (variant.announceTotal) {
        variant.announceTotal(static_cast<std::uint32_t>(plan.bytes));
    }
    // The package's files are read back while later ones are unpacked; they are all checked
    // before the adjustments rewrite any of them.
    std::optional<ReadBackCheck> check;
    if (install.verify) {
        check.emplace();
    }
    InstallStop stop = UnpackPlanned(*archive, plan, [&](const PlannedEntry& entry) {
        if (variant.fileWritten) {
            variant.fileWritten(entry.size);
        }
        if (check) {
            check->Add({stagingFolder + entry.path, entry.crc32});
        }
    });
    if (!stop && check) {
        if (variant.verifying) {
            variant.verifying();
        }
        stop = ReadBack(*check, stagingFolder);
    }
    std::vector<std::string> changed;
    if (!stop) {
        stop = Adjust(install, stagingFolder, header, changed);
    }
    if (!stop && check) {
        stop = ReadBackChanged(*check, stagingFolder, changed);
    }
    if (!stop) {
        stop = Flush(stagingFolder, InstallProblem::WriteFailed);
    }
    return stop ? stop : Place(product, staging, plan);
}

bool InstallWith(const InstallVariant& variant, const PackageInstall& install,
                 InstallResult* result)
{
    PackageHeader header;
    InstallStop stop{InstallProblem::HeaderInvalid, {}};
    if (ReadPackageHeader(install.packagePath, &header)) {
        stop = Install(variant, install, header);
    }
    const InstallResult outcome{!stop, stop.problem, std::move(stop.values)};
    if (result != nullptr) {
        *result = outcome;
    }
    return outcome.installed;
}

} // namespace

bool InstallPackage(MessageTarget& page, const PackageInstall& install, InstallResult* result)
{
    const InstallVariant variant{
        [&page](std::uint32_t total) { page.Post(WM_COPY_PROGRESS, kCopyTotal, total); },
        [&page](std::uint32_t size) { page.Post(WM_COPY_PROGRESS, kCopyBytes, size); },
        [&page] { page.Post(WM_COPY_PROGRESS, kCopyVerifying, 0); },
    };
    return InstallWith(variant, install, result);
}

bool InstallPackage(const std::function<void(std::uint32_t)>& advanceProgress,
                    const PackageInstall& install, InstallResult* result,
                    const std::function<void()>& verifying)
{
    const InstallVariant variant{{}, advanceProgress, verifying};
    return InstallWith(variant, install, result);
}

} // namespace korvex
