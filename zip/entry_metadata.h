#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvex {
struct ZipEntryInfo;
}

namespace korvex::zip {

// Maps an entry's external attributes to Windows attribute bits: normal (0x80), or directory
// and normal (0x90) for a Unix directory mode (bit 30) or the DOS directory bit; archive and
// hidden from the DOS bits; read-only when the Unix owner-write bit (bit 23) is clear or the
// DOS read-only bit is set; system from the DOS bit. The host system recorded in the archive
// is not consulted, so entries written by DOS and Windows archivers, which carry no Unix mode,
// always come out read-only.
std::uint32_t MapExternalAttributes(std::uint32_t external);

// A DOS date and time (date in the high 16 bits) as a file time (100-ns units since
// 1601-01-01), taken as UTC as it stands. Nothing when a field is out of range.
std::optional<std::uint64_t> DosDateTimeToFileTime(std::uint32_t dosDateTime);

// Seconds since 1970-01-01 UTC as a file time. Nothing for a negative count, which no
// calendar time of the archive's era can have.
std::optional<std::uint64_t> UnixTimeToFileTime(std::int64_t seconds);

// A file time as seconds and nanoseconds since 1970-01-01 UTC (seconds negative before 1970).
struct UnixTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
};
UnixTime FileTimeToUnixTime(std::uint64_t fileTime);

// Looks for the extended-timestamp block ("UT") in a local extra field and lets its
// modification, access and creation times (flag bits 0, 1, 2, in that order) replace the
// entry's times. A time is taken only when its four bytes lie within the extra field and it
// converts; the scan stops after the first "UT" block.
void ApplyExtendedTimestamp(const unsigned char* extra, std::size_t length, ZipEntryInfo& info);

} // namespace korvex::zip
