/*
 * Lists the files a full extraction of an archive would write by walking its directory once:
 * WrittenPath drops entries that produce no file, and a map from path to position in files_ merges
 * entries sharing a path, keeping first-seen order. UnpackedSize and FindFile then read only
 * files_, never the entries' data.
 */
#include "local/package_contents.h"

#include <unordered_map>

#include "local/local_package.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "zip/entry_path.h"
#include "zip/zip_archive.h"
#include "zip/zip_records.h"

namespace korvex {
namespace {

// The relative path a full extraction writes the entry to, or nothing for an entry it writes
// no file for.
std::optional<std::string> WrittenPath(const ZipArchive::Entry& entry)
{
    // Encrypted entries and directory entries produce no file.
    if ((entry.flags & zip::kFlagEncrypted) != 0 ||
        (entry.info.attributes & platform::kAttrDirectory) != 0) {
        return std::nullopt;
    }
    auto path = zip::SafeRelativePath(entry.info.name);
    if (path && path->back() == '/') {
        return std::nullopt; // a folder name: no file can be created under it
    }
    return path;
}

bool HasDotComponent(const std::string& path)
{
    // "a/.cfg/x" matches through "/." and ".x" through its first character; a component like "b.c"
    // does not.
    return path.front() == '.' || path.find("/.") != std::string::npos;
}

} // namespace

PackageContents::PackageContents(ZipArchive& archive)
{
    std::unordered_map<std::string, std::size_t> positions;
    for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
        const ZipArchive::Entry* entry = nullptr;
        if (archive.Describe(i, entry) != ZipStatus::Ok) {
            continue;
        }
        auto path = WrittenPath(*entry);
        if (!path) {
            continue;
        }
        const File file{*path, i, entry->info.uncompressedSize,
                        (entry->info.attributes & platform::kAttrReadOnly) != 0};
        // The map keeps each path's first position; with entries 2 and 5 both named "a/b.txt",
        // entry 5's File overwrites index of entry 2 unless entry 2 is read-only.
        const auto [position, added] = positions.try_emplace(*path, files_.size());
        if (added) {
            files_.push_back(file);
        } else if (!files_[position->second].readOnly) {
            files_[position->second] = file;
        }
    }
}

std::uint32_t PackageContents::UnpackedSize() const
{
    std::uint32_t total = 0;
    for (const File& file : files_) {
        // Overflow wraps modulo 2^32.
        total += file.size;
    }
    return total;
}

std::optional<PackageContents::File> PackageContents::FindFile(const std::string& name) const
{
    // Scans in files_ order, so the first-listed match wins.
    for (const File& file : files_) {
        if (!HasDotComponent(file.path) &&
            platform::EqualsIgnoreAsciiCase(FileNameOf(file.path), name)) {
            return file;
        }
    }
    return std::nullopt;
}

} // namespace korvex
