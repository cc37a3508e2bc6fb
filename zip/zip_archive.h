#pragma once

#include "zip/archive_file.h"
#include "zip/central_directory_cursor.h"
#include "zip/entry_reader.h"
#include "zip/extraction_workspace.h"
#include "zip/zip_entry_info.h"
#include "zip/zip_status.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

// An open zip archive: single-volume, entries stored or deflated, 32-bit sizes and offsets.
// Any number of bytes may precede the zip data (a package header); every offset read from
// the archive is shifted by that count. Memory use is bounded: the archive is read record by
// record, never loaded whole; an entry's data passes through buffers of at most a few
// megabytes (see WholeEntryInflater), kept from one entry to the next.
//
// Not safe for use by two threads at once; separate archives are independent, and nothing
// depends on the process's current directory.
class ZipArchive {
public:
    // One described entry with what extracting it needs.
    struct Entry {
        ZipEntryInfo info;
        zip::EntryData data;
        std::uint16_t flags = 0;
    };

    // Nothing when the file cannot be opened, is not a regular file, has no end record within
    // its last 65535 bytes, spans disks, or has an inconsistent end record.
    static std::unique_ptr<ZipArchive> Open(const std::string& path, const std::string& rootFolder);

    std::int32_t EntryCount() const { return entryCount_; }
    // The folder relative output paths are resolved against; ends in '/'.
    const std::string& RootFolder() const { return rootFolder_; }
    const zip::ArchiveFile& File() const { return *file_; }

    // Describes entry `index` (0 <= index < EntryCount()). The result stays valid until the
    // next call. The last entry described is kept, so describing it again reads nothing.
    ZipStatus Describe(std::int32_t index, const Entry*& entry);

    // Sum of the uncompressed sizes the central directory gives, over the records that can
    // be read.
    std::uint64_t UnpackedSize();

    // The folders and buffers that extracting entries of this archive reuses.
    zip::ExtractionWorkspace& Workspace() { return workspace_; }

private:
    ZipArchive(std::unique_ptr<zip::ArchiveFile> file, std::string rootFolder,
               std::uint64_t prependedBytes, std::uint64_t centralDirectoryStart,
               std::int32_t entryCount);

    ZipStatus ReadName(std::string& name);
    ZipStatus CheckLocalHeader(std::uint64_t& dataOffset);

    std::unique_ptr<zip::ArchiveFile> file_;
    std::string rootFolder_;
    std::uint64_t prependedBytes_ = 0;
    std::int32_t entryCount_ = 0;
    unsigned codePage_ = 0;
    zip::CentralDirectoryCursor cursor_;
    std::optional<std::int32_t> cachedIndex_;
    Entry cached_;
    std::vector<unsigned char> localExtra_;
    zip::ExtractionWorkspace workspace_;
};

// Opens the archive at `path`. Relative output paths given to ExtractEntry are resolved
// against `rootFolder` (a folder path ending in '/'), never the current directory.
// Nothing when the archive cannot be opened (see ZipArchive::Open).
std::unique_ptr<ZipArchive> OpenArchive(const std::string& path, const std::string& rootFolder);

// Describes entry `index` into `info`. Index -1 asks for the number of entries: `info` then
// holds it as its index, an empty name and zeros. BadIndex for -2 and below and for indexes
// not below the count; CorruptEntry when the entry's central record cannot be reached or its
// local header disagrees with it; ReadFailed when the local extra field cannot be read;
// RefusedName for a stored name longer than 259 bytes; UnsupportedEntry for 64-bit sizes.
ZipStatus GetEntry(ZipArchive& archive, std::int32_t index, ZipEntryInfo& info);

// Closes the archive and any open entry.
void CloseArchive(std::unique_ptr<ZipArchive>& archive);

} // namespace korvex
