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
    file_.Reset(::open(PartPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return file_.IsOpen();
}

bool DownloadFile::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(file_.Get(), bytes.data(), bytes.size());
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
        ::sync_file_range(file_.Get(), static_cast<off_t>(writebackStarted_),
                          static_cast<off_t>(written_ - writebackStarted_), SYNC_FILE_RANGE_WRITE);
        writebackStarted_ = written_;
    }
    return true;
}

bool DownloadFile::Commit()
{
    const bool synced = ::fsync(file_.Get()) == 0;
    const bool closed = file_.Close();
    if (!synced || !closed || std::rename(PartPath().c_str(), path_.c_str()) != 0) {
        std::remove(PartPath().c_str());
        return false;
    }
    return true;
}

void DownloadFile::Discard()
{
    if (file_.IsOpen()) {
        file_.Close();
        std::remove(PartPath().c_str());
    }
}

} // namespace korvex
