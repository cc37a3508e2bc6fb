#include "zip/extract_entry.h"

#include "platform/file_system.h"
#include "zip/entry_path.h"
#include "zip/entry_reader.h"
#include "zip/output_file.h"
#include "zip/zip_archive.h"
#include "zip/zip_records.h"

#include <optional>

#include <libdeflate.h>

namespace korvex {

using namespace zip;

namespace {

// Entries that do not go through the whole-entry inflater are copied in blocks of this size:
// large enough that writing costs few system calls, small enough to stay out of the way.
constexpr std::size_t kChunkSize = 1024 * 1024;

ZipStatus ExtractDirectory(ZipArchive& archive, const ZipEntryInfo& info)
{
    const auto relative = SafeRelativePath(info.name);
    if (!relative) {
        return ZipStatus::RefusedName;
    }
    const std::string& root = archive.RootFolder();
    FolderMaker& folders = archive.Workspace().folders;
    // A remembered folder may have been removed since; a directory entry makes sure.
    if (folders.CreateAlong(root, *relative, true) && platform::DirectoryExists(root + *relative)) {
        return ZipStatus::Ok;
    }
    folders.Forget();
    return folders.CreateAlong(root, *relative, true) ? ZipStatus::Ok : ZipStatus::CannotOpenFile;
}

// Inflates a deflated entry in one go when it is small enough, and writes it in one block.
// Nothing when it is not, or when it cannot be inflated in one go (damaged or unreadable):
// the streaming copy then reads it and says what is wrong.
std::optional<ZipStatus> CopyWhole(ZipArchive& archive, const EntryData& data, OutputFile& output)
{
    if (!WholeEntryInflater::Suits(data)) {
        return std::nullopt;
    }
    const auto bytes = archive.Workspace().inflater.Inflate(archive.File(), data);
    if (!bytes) {
        return std::nullopt;
    }
    // The bytes are written even when their CRC-32 is wrong, as the streaming copy does.
    const bool intact = libdeflate_crc32(0, bytes->data(), bytes->size()) == data.crc32;
    if (!output.Write(bytes->data(), bytes->size())) {
        return ZipStatus::ExtractFailed;
    }
    return intact ? ZipStatus::Ok : ZipStatus::CrcMismatch;
}

// Copies the entry's data into the file in blocks. Ok, ExtractFailed or CrcMismatch.
ZipStatus CopyStreaming(ZipArchive& archive, const EntryData& data, OutputFile& output)
{
    EntryReader reader(archive.File(), data);
    if (!reader.IsOpen()) {
        return ZipStatus::ExtractFailed;
    }
    unsigned char* chunk = archive.Workspace().chunk.Get(kChunkSize);
    for (;;) {
        const std::ptrdiff_t n = reader.Read(chunk, kChunkSize);
        if (n < 0 || !output.Write(chunk, static_cast<std::size_t>(n))) {
            return ZipStatus::ExtractFailed;
        }
        if (n == 0) {
            break;
        }
    }
    switch (reader.Finish()) {
    case EntryReader::End::Complete:
        return ZipStatus::Ok;
    case EntryReader::End::CrcMismatch:
        return ZipStatus::CrcMismatch;
    case EntryReader::End::Incomplete:
        break;
    }
    return ZipStatus::ExtractFailed;
}

// Creates the output file and the folders along its path. A remembered folder may have been
// removed since it was made: when the file cannot be created, the folders are made afresh and
// the file tried once more.
bool CreateOutput(ZipArchive& archive, const std::string& relative, OutputFile& output)
{
    const std::string& root = archive.RootFolder();
    FolderMaker& folders = archive.Workspace().folders;
    if (folders.CreateAlong(root, relative, false) && output.Create(root + relative)) {
        return true;
    }
    folders.Forget();
    return folders.CreateAlong(root, relative, false) && output.Create(root + relative);
}

ZipStatus ExtractFile(ZipArchive& archive, const ZipArchive::Entry& entry,
                      const std::string& outputPath)
{
    const auto relative = SafeRelativePath(outputPath);
    if (!relative) {
        return ZipStatus::RefusedName;
    }
    OutputFile output;
    if (!CreateOutput(archive, *relative, output)) {
        return ZipStatus::CannotOpenFile;
    }
    std::optional<ZipStatus> copied = CopyWhole(archive, entry.data, output);
    if (!copied) {
        copied = CopyStreaming(archive, entry.data, output);
    }
    if (*copied != ZipStatus::Ok) {
        return *copied;
    }
    const ZipEntryInfo& info = entry.info;
    return output.Finish(info.attributes, info.accessTime, info.modificationTime)
               ? ZipStatus::Ok
               : ZipStatus::ExtractFailed;
}

} // namespace

ZipStatus ExtractEntry(ZipArchive& archive, std::int32_t index, const std::string& outputPath)
{
    if (index < 0 || index >= archive.EntryCount()) {
        return ZipStatus::BadIndex;
    }
    const ZipArchive::Entry* entry = nullptr;
    if (const ZipStatus status = archive.Describe(index, entry); status != ZipStatus::Ok) {
        return status;
    }
    if ((entry->flags & kFlagEncrypted) != 0) {
        return ZipStatus::UnsupportedEntry;
    }
    if ((entry->info.attributes & platform::kAttrDirectory) != 0) {
        return ExtractDirectory(archive, entry->info);
    }
    return ExtractFile(archive, *entry, outputPath);
}

} // namespace korvex
