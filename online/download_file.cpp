#include "online/download_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace korvex {

namespace {

constexpr std::uint64_t kWritebackStep = 8 * 1024 * 1024;

} // namespace

DownloadFile::~DownloadFile()
{
    Discard();
}

bool DownloadFile::Create(const std::string& path)
{
    Discard();
    path_ = path;
    written_ = 0;
    writebackStarted_ = 0;
    fd_ = ::open(PartPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return fd_ >= 0;
}

bool DownloadFile::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        written_ += static_cast<std::uint64_t>(written);
    }
    if (written_ - writebackStarted_ >= kWritebackStep) {
        // Starts writing the bytes so far to the disk without waiting for it, so that the
        // flush of a complete package has little left to do.
        ::sync_file_range(fd_, static_cast<off_t>(writebackStarted_),
                          static_cast<off_t>(written_ - writebackStarted_), SYNC_FILE_RANGE_WRITE);
        writebackStarted_ = written_;
    }
    return true;
}

bool DownloadFile::Commit()
{
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed || std::rename(PartPath().c_str(), path_.c_str()) != 0) {
        std::remove(PartPath().c_str());
        return false;
    }
    return true;
}

void DownloadFile::Discard()
{
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    std::remove(PartPath().c_str());
}

} // namespace korvex
