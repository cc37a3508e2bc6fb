#pragma once

#include <cstdint>
#include <optional>

namespace korvex::zip {

class ArchiveFile;

// Finds the end-of-central-directory record: the signature "PK" 05 06 nearest the end of the
// file within its last 65535 bytes (so an archive comment of up to 65513 bytes is fine).
// Reads backwards in windows of 1028 bytes, each 1024 bytes before the previous one, so a
// signature across a window edge is still seen. A hit at offset 0 does not count: there is no
// room for the archive in front of it. Nothing when there is no hit or a read fails.
std::optional<std::uint64_t> FindEndRecord(const ArchiveFile& file);

} // namespace korvex::zip
