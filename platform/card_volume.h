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

// Starts writing an open file's written data to its medium, without waiting.
void StartWritingOut(int fd);

// Waits until an open file's data is on its medium (the data only: the file system's records
// of the file still need a flush), drops its cached pages and asks for them to be read again
// from the medium in the background, so that several files are on their way from the card
// while one is checked. The next read of the file returns the medium's bytes, not the ones
// written.
void RefetchFromMedium(int fd);

// The CRC-32 of an open file's bytes from its current position to its end, as reads return
// them; nothing when it cannot be read.
std::optional<std::uint32_t> Crc32Of(int fd);

// The CRC-32 of a file's bytes as a read returns them (from the cache where they are cached);
// nothing when it cannot be read.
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
