#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_handle.h"

namespace korvex::zip {

// A file that an entry is extracted into.
class OutputFile {
public:
    // Creates the file, or empties an existing one. Fails for an existing read-only file (as
    // on Windows, whoever runs the program), a symbolic link or a folder at the path.
    bool Create(const std::string& path);

    // Writes all the bytes; false on failure.
    bool Write(const unsigned char* bytes, std::size_t length);

    // Gives the file the read-only bit of the Windows attributes (as missing write
    // permission) and the access and modification file times (100-ns units since 1601; 0
    // leaves that time as it is), then closes it. False when closing fails.
    bool Finish(std::uint32_t attributes, std::uint64_t accessTime, std::uint64_t modificationTime);

private:
    platform::FileHandle fd_;
};

} // namespace korvex::zip
