#pragma once

#include "zip/zip_records.h"

#include <cstdint>

namespace korvex::zip {

class ArchiveFile;

// Walks the central directory record by record. Records vary in length, so entry i is reached
// by stepping from entry 0; the cursor goes back to entry 0 only when asked for an earlier
// entry. A record that cannot be read stops the walk: no later entry can be reached, and every
// attempt fails at once instead of retrying.
class CentralDirectoryCursor {
public:
    // `start` is the file position of the first record, `count` the number of records.
    CentralDirectoryCursor(const ArchiveFile& file, std::uint64_t start, std::int32_t count);

    // Moves to entry `index` (0 <= index < count). False when a record on the way, or the
    // entry's own, cannot be read.
    bool MoveTo(std::int32_t index);

    std::uint64_t Position() const { return position_; }
    const CentralRecord& Record() const { return record_; }

private:
    void GoToFirst();
    bool GoToNext();
    void ReadRecord();

    const ArchiveFile& file_;
    const std::uint64_t start_;
    const std::int32_t count_;
    std::int32_t index_ = 0;
    std::uint64_t position_ = 0;
    CentralRecord record_;
    bool readable_ = false;
};

} // namespace korvex::zip
