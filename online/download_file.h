#pragma once

#include "platform/file_handle.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

// The file of one download attempt. The bytes go to "<path>.part"; only a complete download is
// flushed to the disk and renamed to its final name, so a package file under its own name is
// always whole, and a failed or stopped attempt leaves nothing behind.
class DownloadFile {
public:
    DownloadFile() = default;
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // Creates (or truncates) the part file for the package at `path`.
    bool Create(const std::string& path);
    bool IsOpen() const { return file_.IsOpen(); }
    bool Write(std::string_view bytes);
    // Flushes the part file to the disk and renames it to the final name.
    bool Commit();
    // Closes and removes the part file.
    void Discard();

private:
    std::string PartPath() const { return path_ + ".part"; }

    std::string path_;
    platform::FileHandle file_;
    std::uint64_t written_ = 0;          // bytes written to the part file
    std::uint64_t writebackStarted_ = 0; // bytes whose writing to the disk was started
};

} // namespace korvex
