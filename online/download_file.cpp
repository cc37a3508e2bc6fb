/*
 * Keeps one download in "<path>.part". Create truncates it, Write appends to it, and Commit closes
 * and renames it. Discard and the destructor remove the part file only while it is still open.
 */
#include "online/download_file.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace korvex {

DownloadFile::~DownloadFile()
{
    Discard();
}

bool DownloadFile::Create(const std::string& path)
{
    // Any open part file from a previous attempt is removed first, so a retry starts empty.
    Discard();
    path_ = path;
    file_.Reset(::open(PartPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return file_.IsOpen();
}

bool DownloadFile::Write(std::string_view bytes)
{
    return platform::WriteAll(file_.Get(), bytes);
}

bool DownloadFile::Commit()
{
    if (!file_.Close() || std::rename(PartPath().c_str(), path_.c_str()) != 0) {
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
