/*
 * Opens a zip archive from its end record and describes its entries one at a time. Open validates
 * the end record, works out how many bytes precede the zip data, and builds the archive with a
 * cursor over the central directory. Describe moves that cursor to an entry, decodes its name,
 * checks the local header against the central record and caches the result, so asking again for
 * the same index reads nothing. OpenArchive, GetEntry and CloseArchive are the free-function
 * interface over these.
 */
#include "zip/zip_archive.h"

#include "platform/code_page.h"
#include "platform/system_language.h"
#include "zip/end_record_search.h"
#include "zip/entry_metadata.h"
#include "zip/entry_path.h"
#include "zip/zip_records.h"

namespace korvex {

using namespace zip;

ZipArchive::ZipArchive(std::unique_ptr<ArchiveFile> file, std::string rootFolder,
                       std::uint64_t prependedBytes, std::uint64_t centralDirectoryStart,
                       std::int32_t entryCount)
    : file_(std::move(file)), rootFolder_(std::move(rootFolder)), prependedBytes_(prependedBytes),
      entryCount_(entryCount), codePage_(platform::SystemAnsiCodePage()),
      cursor_(*file_, centralDirectoryStart, entryCount)
{
}

std::unique_ptr<ZipArchive> ZipArchive::Open(const std::string& path, const std::string& rootFolder)
{
    auto file = std::make_unique<ArchiveFile>();
    if (!file->Open(path)) {
        return nullptr;
    }
    const auto endPosition = FindEndRecord(*file);
    unsigned char bytes[kEndRecordSize];
    if (!endPosition || !file->ReadAt(*endPosition, bytes, sizeof bytes)) {
        return nullptr;
    }
    const EndRecord end = ParseEndRecord(bytes);
    // Summed in 64 bits so that an offset and a size near 4 GiB cannot wrap.
    const std::uint64_t directoryEnd =
        static_cast<std::uint64_t>(end.centralDirectoryOffset) + end.centralDirectorySize;
    // Split archives are refused. The end record must also sit at or after the directory's stated
    // end, or the subtraction below would wrap.
    if (end.diskNumber != 0 || end.centralDirectoryDisk != 0 ||
        end.entriesOnDisk != end.totalEntries || *endPosition < directoryEnd) {
        return nullptr;
    }
    // The zip data's own offsets count from its start; whatever lies between the directory's
    // stated end and the end record was put in front of the zip data.
    const std::uint64_t prepended = *endPosition - directoryEnd;
    std::string root = rootFolder;
    // Gets a trailing '/' so relative paths can be appended directly; an empty root stays empty.
    if (!root.empty() && root.back() != '/') {
        root += '/';
    }
    // The directory is read at its stated offset plus the prepended count. For example, a
    // directory stated at 1000 with size 200 and an end record at 1500 gives 300 prepended bytes,
    // so it is read at 1300.
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(file), std::move(root), prepended,
                                                      end.centralDirectoryOffset + prepended,
                                                      end.totalEntries));
}

ZipStatus ZipArchive::ReadName(std::string& name)
{
    const CentralRecord& record = cursor_.Record();
    // Checked before reading, so an oversized name is refused without allocating for it.
    if (record.nameLength > kMaxNameBytes) {
        return ZipStatus::RefusedName;
    }
    std::string bytes(record.nameLength, '\0');
    if (!file_->ReadAt(cursor_.Position() + kCentralRecordSize, bytes.data(), bytes.size())) {
        return ZipStatus::CorruptEntry;
    }
    // Names flagged as UTF-8 are taken as such; all others are in the system's code page.
    const unsigned codePage =
        (record.flags & kFlagUtf8Name) != 0 ? platform::kCodePageUtf8 : codePage_;
    name = platform::ToUtf8(bytes, codePage);
    return ZipStatus::Ok;
}

ZipStatus ZipArchive::CheckLocalHeader(std::uint64_t& dataOffset)
{
    const CentralRecord& central = cursor_.Record();
    // Local header offsets count from the start of the zip data, so the prepended bytes are added.
    const std::uint64_t headerOffset = central.localHeaderOffset + prependedBytes_;
    unsigned char bytes[kLocalHeaderSize];
    if (!file_->ReadAt(headerOffset, bytes, sizeof bytes)) {
        return ZipStatus::CorruptEntry;
    }
    const LocalHeader local = ParseLocalHeader(bytes);
    // Any method other than stored or deflated counts as a corrupt entry here, not as an
    // unsupported one.
    if (local.signature != kLocalHeaderSignature || local.method != central.method ||
        (local.method != kMethodStored && local.method != kMethodDeflated)) {
        return ZipStatus::CorruptEntry;
    }
    if (local.compressedSize == kZip64Marker || local.uncompressedSize == kZip64Marker) {
        return ZipStatus::UnsupportedEntry;
    }
    // With a data descriptor the local header may hold zeros; the central record counts.
    const bool sizesFollowData = (central.flags & kFlagDataDescriptor) != 0;
    if (!sizesFollowData &&
        (local.crc32 != central.crc32 || local.compressedSize != central.compressedSize ||
         local.uncompressedSize != central.uncompressedSize)) {
        return ZipStatus::CorruptEntry;
    }
    // Only the name lengths are compared, not the name bytes. The data starts after the local name
    // and the local extra field, whose length may differ from the central one.
    if (local.nameLength != central.nameLength) {
        return ZipStatus::CorruptEntry;
    }
    const std::uint64_t extraOffset = headerOffset + kLocalHeaderSize + local.nameLength;
    // The member buffer is reused between entries; Describe passes its contents to
    // ApplyExtendedTimestamp.
    localExtra_.resize(local.extraLength);
    if (!file_->ReadAt(extraOffset, localExtra_.data(), localExtra_.size())) {
        return ZipStatus::ReadFailed;
    }
    dataOffset = extraOffset + local.extraLength;
    return ZipStatus::Ok;
}

ZipStatus ZipArchive::Describe(std::int32_t index, const Entry*& entry)
{
    // Only the last successful describe is cached; a failed one leaves the previous entry cached.
    if (cachedIndex_ == index) {
        entry = &cached_;
        return ZipStatus::Ok;
    }
    if (!cursor_.MoveTo(index)) {
        return ZipStatus::CorruptEntry;
    }
    const CentralRecord& central = cursor_.Record();
    Entry described;
    if (const ZipStatus status = ReadName(described.info.name); status != ZipStatus::Ok) {
        return status;
    }
    // Checked after the name, so a refused or unreadable name is reported before 64-bit sizes.
    if (central.compressedSize == kZip64Marker || central.uncompressedSize == kZip64Marker ||
        central.localHeaderOffset == kZip64Marker) {
        return ZipStatus::UnsupportedEntry;
    }
    std::uint64_t dataOffset = 0;
    if (const ZipStatus status = CheckLocalHeader(dataOffset); status != ZipStatus::Ok) {
        return status;
    }

    ZipEntryInfo& info = described.info;
    info.index = index;
    info.attributes = MapExternalAttributes(central.externalAttributes);
    // A DOS date that does not convert gives 0 for all three times, which the extended timestamp
    // may then replace.
    const std::uint64_t dosTime = DosDateTimeToFileTime(central.dosDateTime).value_or(0);
    info.accessTime = info.creationTime = info.modificationTime = dosTime;
    ApplyExtendedTimestamp(localExtra_.data(), localExtra_.size(), info);
    info.compressedSize = central.compressedSize;
    info.uncompressedSize = central.uncompressedSize;
    described.data = EntryData{dataOffset, central.compressedSize, central.uncompressedSize,
                               central.crc32, central.method};
    described.flags = central.flags;

    cached_ = std::move(described);
    cachedIndex_ = index;
    entry = &cached_;
    return ZipStatus::Ok;
}

std::uint64_t ZipArchive::UnpackedSize()
{
    std::uint64_t total = 0;
    // Stops at the first record the cursor cannot reach, so the sum covers only the records before
    // it.
    for (std::int32_t i = 0; i < entryCount_ && cursor_.MoveTo(i); ++i) {
        total += cursor_.Record().uncompressedSize;
    }
    return total;
}

std::unique_ptr<ZipArchive> OpenArchive(const std::string& path, const std::string& rootFolder)
{
    return ZipArchive::Open(path, rootFolder);
}

ZipStatus GetEntry(ZipArchive& archive, std::int32_t index, ZipEntryInfo& info)
{
    // A count request reads nothing from the archive.
    if (index == -1) {
        info = ZipEntryInfo{};
        info.index = archive.EntryCount();
        return ZipStatus::Ok;
    }
    if (index < 0 || index >= archive.EntryCount()) {
        return ZipStatus::BadIndex;
    }
    const ZipArchive::Entry* entry = nullptr;
    const ZipStatus status = archive.Describe(index, entry);
    if (status == ZipStatus::Ok) {
        info = entry->info;
    }
    return status;
}

void CloseArchive(std::unique_ptr<ZipArchive>& archive)
{
    archive.reset();
}

} // namespace korvex
