#pragma once

#include <cstdint>
#include <string>

namespace korvex {

class ZipArchive;

// What UnzipToFolder did beyond opening the archive.
struct UnzipResult {
    bool opened = false;            // false: the archive could not be opened, nothing was created
    std::int32_t entryCount = 0;    // entries in the archive
    std::int32_t failedEntries = 0; // entries that were not extracted cleanly, for any reason
    // Of the failed entries, those whose bytes on disk are missing, partial or wrong (read,
    // write and CRC failures, damaged headers). A tree with damaged entries is not what the
    // archive holds. The others were refused for their names or unsupported features.
    std::int32_t damagedEntries = 0;
    std::string firstFailure; // "<entry name>: <reason>" of the first failed entry, or empty
};

// Extracts every entry of the archive below `destinationFolder` (an existing folder), each at
// its stored relative path, with its attributes and times. An entry that fails, or whose name
// is refused for pointing outside the destination, is left out and the others still follow;
// `result` (when given) counts them. Does not touch the process's current directory.
// Returns false only when the destination is not an existing folder or the archive cannot be
// opened; then nothing was created.
bool UnzipToFolder(const std::string& archivePath, const std::string& destinationFolder,
                   UnzipResult* result = nullptr);

// The same for an archive already open: extracts below the folder it was opened with. Returns
// false only when that folder is not an existing folder; then nothing was created. The
// archive stays open.
bool UnzipToFolder(ZipArchive& archive, UnzipResult* result = nullptr);

} // namespace korvex
