#include "zip/extract_entry.h"

#include "platform/file_system.h"
#include "zip/entry_path.h"
#include "zip/entry_reader.h"
#include "zip/output_file.h"
#include "zip/zip_archive.h"
#include "zip/zip_records.h"

#include <array>

namespace korvex {

using namespace zip;

namespace {

constexpr std::size_t kChunkSize = 16384;

ZipStatus ExtractDirectory(const ZipArchive& archive, const ZipEntryInfo& info)
{
    const auto relative = SafeRelativePath(info.name);
    if (!relative) {
        return ZipStatus::RefusedName;
    }
    return CreateFoldersAlong(archive.RootFolder(), *relative, true) ? ZipStatus::Ok
                                                                     : ZipStatus::CannotOpenFile;
}

// Copies the entry's data into the file in chunks. Ok, ExtractFailed or CrcMismatch.
ZipStatus CopyData(const ZipArchive& archive, const EntryData& data, OutputFile& output)
{
    EntryReader reader(archive.File(), data);
    if (!reader.IsOpen()) {
        return ZipStatus::ExtractFailed;
    }
    std::array<unsigned char, kChunkSize> chunk{};
    for (;;) {
        const std::ptrdiff_t n = reader.Read(chunk.data(), chunk.size());
        if (n < 0 || !output.Write(chunk.data(), static_cast<std::size_t>(n))) {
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

ZipStatus ExtractFile(const ZipArchive& archive, const ZipArchive::Entry& entry,
                      const std::string& outputPath)
{
    const auto relative = SafeRelativePath(outputPath);
    if (!relative) {
        return ZipStatus::RefusedName;
    }
    const std::string& root = archive.RootFolder();
    OutputFile output;
    if (!CreateFoldersAlong(root, *relative, false) || !output.Create(root + *relative)) {
        return ZipStatus::CannotOpenFile;
    }
    const ZipStatus status = CopyData(archive, entry.data, output);
    const ZipEntryInfo& info = entry.info;
    if (status != ZipStatus::Ok) {
        return status;
    }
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
