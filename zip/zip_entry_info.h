#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// What GetEntry tells about one entry of an archive.
struct ZipEntryInfo {
    // Position in the central directory, from 0; for the request -1, the number of entries.
    std::int32_t index = 0;
    // The stored name as UTF-8, separators as stored ('/' or '\'). Stored names are at most
    // 259 bytes; longer ones are refused.
    std::string name;
    // Windows attribute bits mapped from the entry's external attributes.
    std::uint32_t attributes = 0;
    // File times in 100-ns units since 1601-01-01 UTC; 0 when the stored time is not valid.
    std::uint64_t accessTime = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t modificationTime = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;

    bool operator==(const ZipEntryInfo&) const = default;
};

} // namespace korvex
