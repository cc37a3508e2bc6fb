/*
 * Decodes the fixed parts of the end record, the central directory record and the local header
 * from raw little-endian bytes at fixed offsets. Each parser takes only the fields the reader uses
 * and skips the rest. None of them checks a signature or the buffer length, so the buffer must
 * hold the record's full fixed size.
 */
#include "zip/zip_records.h"

#include "platform/byte_view.h"

namespace korvex::zip {

EndRecord ParseEndRecord(const unsigned char* bytes)
{
    EndRecord record;
    // The signature at offsets 0 to 3 is not kept.
    record.diskNumber = platform::LoadLe16(bytes + 4);
    record.centralDirectoryDisk = platform::LoadLe16(bytes + 6);
    record.entriesOnDisk = platform::LoadLe16(bytes + 8);
    record.totalEntries = platform::LoadLe16(bytes + 10);
    record.centralDirectorySize = platform::LoadLe32(bytes + 12);
    record.centralDirectoryOffset = platform::LoadLe32(bytes + 16);
    record.commentLength = platform::LoadLe16(bytes + 20);
    return record;
}

CentralRecord ParseCentralRecord(const unsigned char* bytes)
{
    CentralRecord record;
    record.signature = platform::LoadLe32(bytes);
    // The version fields at 4 to 7 are skipped here, and bytes 34 to 37 are skipped before the
    // external attributes.
    record.flags = platform::LoadLe16(bytes + 8);
    record.method = platform::LoadLe16(bytes + 10);
    record.dosDateTime = platform::LoadLe32(bytes + 12);
    record.crc32 = platform::LoadLe32(bytes + 16);
    record.compressedSize = platform::LoadLe32(bytes + 20);
    record.uncompressedSize = platform::LoadLe32(bytes + 24);
    record.nameLength = platform::LoadLe16(bytes + 28);
    record.extraLength = platform::LoadLe16(bytes + 30);
    record.commentLength = platform::LoadLe16(bytes + 32);
    record.externalAttributes = platform::LoadLe32(bytes + 38);
    record.localHeaderOffset = platform::LoadLe32(bytes + 42);
    return record;
}

LocalHeader ParseLocalHeader(const unsigned char* bytes)
{
    LocalHeader header;
    header.signature = platform::LoadLe32(bytes);
    // Offset 4 is skipped, and the DOS time and date at 10 to 13 are not taken from the local
    // header.
    header.flags = platform::LoadLe16(bytes + 6);
    header.method = platform::LoadLe16(bytes + 8);
    header.crc32 = platform::LoadLe32(bytes + 14);
    header.compressedSize = platform::LoadLe32(bytes + 18);
    header.uncompressedSize = platform::LoadLe32(bytes + 22);
    header.nameLength = platform::LoadLe16(bytes + 26);
    header.extraLength = platform::LoadLe16(bytes + 28);
    return header;
}

} // namespace korvex::zip
