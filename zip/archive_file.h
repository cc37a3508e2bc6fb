#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_handle.h"

namespace korvex::zip {

// The archive on disk, opened read-only. Reads are positioned (no shared file position), so a
// read never depends on an earlier one. Only regular files open: every read positions the
// file, which pipes and devices cannot do.
class ArchiveFile {
public:
    // False when the file cannot be opened or is not a regular file.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_.IsOpen(); }
    std::uint64_t Size() const { return size_; }

    // Reads exactly `length` bytes at `offset`; false on a failed or short read.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const;

private:
    platform::FileHandle fd_;
    std::uint64_t size_ = 0;
};

} // namespace korvex::zip
