#include "zip/zip_records.h"

namespace korvex::zip {

std::uint16_t ReadLe16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ReadLe32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

EndRecord ParseEndRecord(const unsigned char* bytes)
{
    EndRecord record;
    record.diskNumber = ReadLe16(bytes + 4);
    record.centralDirectoryDisk = ReadLe16(bytes + 6);
    record.entriesOnDisk = ReadLe16(bytes + 8);
    record.totalEntries = ReadLe16(bytes + 10);
    record.centralDirectorySize = ReadLe32(bytes + 12);
    record.centralDirectoryOffset = ReadLe32(bytes + 16);
    record.commentLength = ReadLe16(bytes + 20);
    return record;
}

CentralRecord ParseCentralRecord(const unsigned char* bytes)
{
    CentralRecord record;
    record.signature = ReadLe32(bytes);
    record.flags = ReadLe16(bytes + 8);
    record.method = ReadLe16(bytes + 10);
    record.dosDateTime = ReadLe32(bytes + 12);
    record.crc32 = ReadLe32(bytes + 16);
    record.compressedSize = ReadLe32(bytes + 20);
    record.uncompressedSize = ReadLe32(bytes + 24);
    record.nameLength = ReadLe16(bytes + 28);
    record.extraLength = ReadLe16(bytes + 30);
    record.commentLength = ReadLe16(bytes + 32);
    record.externalAttributes = ReadLe32(bytes + 38);
    record.localHeaderOffset = ReadLe32(bytes + 42);
    return record;
}

LocalHeader ParseLocalHeader(const unsigned char* bytes)
{
    LocalHeader header;
    header.signature = ReadLe32(bytes);
    header.flags = ReadLe16(bytes + 6);
    header.method = ReadLe16(bytes + 8);
    header.crc32 = ReadLe32(bytes + 14);
    header.compressedSize = ReadLe32(bytes + 18);
    header.uncompressedSize = ReadLe32(bytes + 22);
    header.nameLength = ReadLe16(bytes + 26);
    header.extraLength = ReadLe16(bytes + 28);
    return header;
}

} // namespace korvex::zip
