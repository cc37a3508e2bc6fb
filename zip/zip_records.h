#pragma once

#include <cstdint>

namespace korvex::zip {

// The fixed parts of the three zip records the reader uses. All fields are little-endian on
// disk; the Parse functions take exactly the record's fixed size in bytes.

inline constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
inline constexpr std::uint32_t kCentralRecordSignature = 0x02014b50;
inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;

inline constexpr unsigned kEndRecordSize = 22;
inline constexpr unsigned kCentralRecordSize = 46;
inline constexpr unsigned kLocalHeaderSize = 30;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;

inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008; // sizes and CRC follow the data
inline constexpr std::uint16_t kFlagUtf8Name = 0x0800;

// A size or offset of all ones means "look in the 64-bit extra field", which the reader does
// not support.
inline constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;

struct EndRecord {
    std::uint16_t diskNumber = 0;
    std::uint16_t centralDirectoryDisk = 0;
    std::uint16_t entriesOnDisk = 0;
    std::uint16_t totalEntries = 0;
    std::uint32_t centralDirectorySize = 0;
    std::uint32_t centralDirectoryOffset = 0;
    std::uint16_t commentLength = 0;
};

struct CentralRecord {
    std::uint32_t signature = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dosDateTime = 0; // time in the low 16 bits, date in the high 16 bits
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;
};

struct LocalHeader {
    std::uint32_t signature = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
};

EndRecord ParseEndRecord(const unsigned char* bytes);
CentralRecord ParseCentralRecord(const unsigned char* bytes);
LocalHeader ParseLocalHeader(const unsigned char* bytes);

} // namespace korvex::zip
