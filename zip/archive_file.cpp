/*
 * Opens a file read-only for positioned reads and records its size at open time. Open rejects
 * anything that is not a regular file, and ReadAt fills a buffer completely from an offset or
 * fails.
 */
#include "zip/archive_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::zip {

bool ArchiveFile::Open(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it has no effect on regular files.
    fd_.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd_.IsOpen()) {
        return false;
    }
    struct stat status {};
    // Directories, FIFOs and devices are refused, and the descriptor is closed so the object stays
    // unopened.
    if (fstat(fd_.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        fd_.Close();
        return false;
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool ArchiveFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        // Checked on every pass, because the offset grows with each partial read and off_t is
        // signed.
        if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
            return false;
        }
        const ssize_t n = pread(fd_.Get(), out, length, static_cast<off_t>(offset));
        // An interrupted read is retried from the same position.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means end of file came before the buffer was full; the buffer may then hold part of
        // the data.
        if (n <= 0) {
            return false;
        }
        out += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace korvex::zip
