/*
 * Writes an extracted file: Create opens it, Write appends bytes, and Finish applies read-only and
 * the times before closing, so the file stays writable while its data goes in.
 */
#include "zip/output_file.h"

#include "platform/attribute_store.h"
#include "platform/file_system.h"
#include "zip/entry_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::zip {
namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

timespec FileTimeToTimespec(std::uint64_t fileTime)
{
    timespec time{};
    // A zero time means none is known; UTIME_OMIT makes futimens leave that time as it is.
    if (fileTime == 0) {
        time.tv_nsec = UTIME_OMIT;
        return time;
    }
    const UnixTime unixTime = FileTimeToUnixTime(fileTime);
    time.tv_sec = static_cast<time_t>(unixTime.seconds);
    time.tv_nsec = static_cast<long>(unixTime.nanoseconds);
    return time;
}

} // namespace

bool OutputFile::Create(const std::string& path)
{
    // lstat does not follow a link and O_NOFOLLOW makes open fail on one, so nothing is written
    // through a symbolic link at the last path component.
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        (existing.st_mode & kWriteBits) == 0) {
        return false;
    }
    fd_.Reset(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    return fd_.IsOpen();
}

bool OutputFile::Write(const unsigned char* bytes, std::size_t length)
{
    return platform::WriteAll(fd_.Get(),
                              std::string_view(reinterpret_cast<const char*>(bytes), length));
}

bool OutputFile::Finish(std::uint32_t attributes, std::uint64_t accessTime,
                        std::uint64_t modificationTime)
{
    struct stat status {};
    // Read-only is applied only after every write, using a mode derived from the file's current
    // one.
    if ((attributes & platform::kAttrReadOnly) != 0 && fstat(fd_.Get(), &status) == 0) {
        fchmod(fd_.Get(), platform::ModeForAttributes(status.st_mode, platform::kAttrReadOnly, 0));
    }
    const timespec times[2] = {FileTimeToTimespec(accessTime),
                               FileTimeToTimespec(modificationTime)};
    futimens(fd_.Get(), times);
    return fd_.Close();
}

} // namespace korvex::zip
