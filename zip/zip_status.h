#pragma once

#include <cstdint>

namespace korvex {

// Result of describing or extracting one archive entry.
enum class ZipStatus : std::uint32_t {
    Ok = 0,
    CannotOpenFile = 0x200,   // the output (or the archive itself) could not be opened or created
    UnsupportedEntry = 0x300, // encrypted, or with 64-bit sizes or offsets
    ExtractFailed = 0x400,    // reading the entry's data or writing the output failed, or the
                              // data ended before the size the directory gives
    CrcMismatch = 0x500,      // the extracted bytes do not have the stored CRC-32
    CorruptEntry = 0x700,     // the local header is missing or disagrees with the central record,
                              // or the central record cannot be read
    ReadFailed = 0x800,       // the archive could not be positioned or the local extra field read
    RefusedName = 0x900,      // name too long, absolute, with a drive, or climbing out with ".."
    BadIndex = 0x10000,       // no entry with this index
};

// A short English description of the status, for reports and logs.
const char* ZipStatusText(ZipStatus status);

// True when the status means that the entry's bytes on disk are missing, partial or wrong
// although the entry itself could be taken: a read, write or CRC failure, or a damaged
// header. Entries refused for their name or for an unsupported feature are not damage.
bool IsDamage(ZipStatus status);

} // namespace korvex
