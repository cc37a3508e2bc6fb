#pragma once

#include "platform/file_handle.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

// The file of one download attempt. The bytes go to "<path>.part"; only a complete download is
// renamed to its final name, so a package file under its own name is always whole, and a failed
// or stopped attempt leaves nothing behind. The file is not flushed to the disk: it is a working
// copy that the install worker reads at once (from the page cache) and deletes, every attempt
// downloads afresh, and the installation checks every entry's CRC, so a package damaged by a
// system crash is never installed.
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
    // Closes the part file and renames it to the final name.
    bool Commit();
    // Closes and removes the part file.
    void Discard();

private:
    std::string PartPath() const { return path_ + ".part"; }

    std::string path_;
    platform::FileHandle file_;
};

} // namespace korvex
