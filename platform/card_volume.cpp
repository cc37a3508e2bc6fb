#include "platform/card_volume.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <libdeflate.h>

namespace korvex::platform {

std::optional<std::uint32_t> Crc32Of(int fd)
{
    // One buffer per thread: thousands of small files are checked in a row.
    thread_local std::string buffer(256 * 1024, '\0');
    // libdeflate's CRC-32 runs several times faster than zlib's: reading back a package should
    // cost the card's read time, not the checksum's.
    std::uint32_t crc = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return crc;
        }
        crc = libdeflate_crc32(crc, buffer.data(), static_cast<std::size_t>(got));
    }
}

bool SyncFileSystem(const std::string& path)
{
    const FileHandle folder(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return folder.IsOpen() && syncfs(folder.Get()) == 0;
}

void StartWritingOut(int fd)
{
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void RefetchFromMedium(int fd)
{
    sync_file_range(fd, 0, 0,
                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                        SYNC_FILE_RANGE_WAIT_AFTER);
    // Clean pages are dropped, then read again from the medium without waiting.
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
}

std::optional<std::uint32_t> CachedCrc32(const std::string& path)
{
    const FileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return file.IsOpen() ? Crc32Of(file.Get()) : std::nullopt;
}

FolderLock::FolderLock(const std::string& folder)
    : folder_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    held_ = folder_.IsOpen() && flock(folder_.Get(), LOCK_EX | LOCK_NB) == 0;
    busy_ = folder_.IsOpen() && !held_ && errno == EWOULDBLOCK;
}

} // namespace korvex::platform
