#pragma once

#include <string_view>

#include <unistd.h>

namespace korvex::platform {

// Owns a POSIX file descriptor and closes it when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Closes the descriptor held and takes `fd` instead.
    void Reset(int fd)
    {
        Close();
        fd_ = fd;
    }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Closes now; false when close reports an error (for a written file: data may be lost).
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || close(fd) == 0;
    }

private:
    int fd_;
};

// Writes all the bytes to `fd`, again after an interrupted write. False with errno set when a
// write fails or makes no progress (EIO then).
bool WriteAll(int fd, std::string_view bytes);

} // namespace korvex::platform
