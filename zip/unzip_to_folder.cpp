/*
 * Extracts a whole archive entry by entry. The path form checks the destination, opens the archive
 * rooted there, runs the archive form and closes it. The archive form describes each entry with
 * GetEntry and extracts it with ExtractEntry under its stored name. Each failure is tallied into
 * the result, and the loop still goes on to the next entry.
 */
#include "zip/unzip_to_folder.h"

#include "platform/file_system.h"
#include "zip/extract_entry.h"
#include "zip/zip_archive.h"

namespace korvex {
namespace {

// Each failed entry counts once, and IsDamage decides whether it is also counted as damage. Only
// the first failure gets a text. Its label is "entry 3" style when the name is empty, as it always
// is when GetEntry itself failed.
void CountFailure(UnzipResult& result, std::int32_t index, const std::string& name,
                  ZipStatus status)
{
    ++result.failedEntries;
    if (IsDamage(status)) {
        ++result.damagedEntries;
    }
    if (result.firstFailure.empty()) {
        const std::string label = name.empty() ? "entry " + std::to_string(index) : name;
        result.firstFailure = label + ": " + ZipStatusText(status);
    }
}

} // namespace

bool UnzipToFolder(const std::string& archivePath, const std::string& destinationFolder,
                   UnzipResult* result)
{
    if (result != nullptr) {
        *result = UnzipResult{};
    }
    if (!platform::DirectoryExists(destinationFolder)) {
        return false;
    }
    auto archive = OpenArchive(archivePath, destinationFolder);
    if (!archive) {
        return false;
    }
    const bool unpacked = UnzipToFolder(*archive, result);
    CloseArchive(archive);
    return unpacked;
}

bool UnzipToFolder(ZipArchive& archive, UnzipResult* result)
{
    UnzipResult local;
    // Counts go into a local result when the caller passed none, so the loop needs no null checks.
    UnzipResult& outcome = result != nullptr ? *result : local;
    outcome = UnzipResult{};
    if (!platform::DirectoryExists(archive.RootFolder())) {
        return false;
    }
    outcome.opened = true;
    outcome.entryCount = archive.EntryCount();
    for (std::int32_t i = 0; i < outcome.entryCount; ++i) {
        ZipEntryInfo info;
        ZipStatus status = GetEntry(archive, i, info);
        if (status == ZipStatus::Ok) {
            status = ExtractEntry(archive, i, info.name);
        }
        if (status != ZipStatus::Ok) {
            CountFailure(outcome, i, info.name, status);
        }
    }
    return true;
}

} // namespace korvex
