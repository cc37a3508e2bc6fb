#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_handle.h"

namespace korvex::platform {

// Flushes every written byte of the file system holding `path` to its medium (syncfs): one
// flush for a whole package instead of one per file and folder. False when the file system
// reports an error (a failing or removed medium).
bool SyncFileSystem(const std::string& path);

// The CRC-32 of a file as the medium holds it: the file's cached pages are dropped first (they
// must have been flushed), so the bytes come from the card, not from memory. Nothing when the
// file cannot be opened or read.
std::optional<std::uint32_t> ReadBackCrc32(const std::string& path);

// The CRC-32 of a file as it is cached now, without reaching the medium; nothing when it
// cannot be read.
std::optional<std::uint32_t> CachedCrc32(const std::string& path);

// An exclusive lock on a folder (flock on the folder itself), held while the object lives and
// released by the system when the process ends, however it ends. Taking it never waits.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when another holder has the folder locked, or it cannot be opened.
    bool Held() const { return held_; }
    // True when another holder has the folder locked.
    bool Busy() const { return busy_; }

private:
    FileHandle folder_;
    bool held_ = false;
    bool busy_ = false;
};

} // namespace korvex::platform
