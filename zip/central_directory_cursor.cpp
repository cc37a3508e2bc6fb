/*
 * Steps through central directory records. Each move re-reads record_ through ReadRecord, which
 * sets readable_ false on a short read or a wrong signature, and that halts every later step.
 * MoveTo rewinds to entry 0 only when asked for an earlier index.
 */
#include "zip/central_directory_cursor.h"

#include "zip/archive_file.h"

namespace korvex::zip {

CentralDirectoryCursor::CentralDirectoryCursor(const ArchiveFile& file, std::uint64_t start,
                                               std::int32_t count)
    : file_(file), start_(start), count_(count)
{
    GoToFirst();
}

void CentralDirectoryCursor::GoToFirst()
{
    index_ = 0;
    position_ = start_;
    ReadRecord();
}

bool CentralDirectoryCursor::GoToNext()
{
    if (!readable_ || index_ + 1 >= count_) {
        return false;
    }
    // The next record starts after this one's fixed part and its name, extra and comment fields;
    // the cast keeps the sum in 64 bits.
    position_ += kCentralRecordSize + static_cast<std::uint64_t>(record_.nameLength) +
                 record_.extraLength + record_.commentLength;
    ++index_;
    ReadRecord();
    return readable_;
}

void CentralDirectoryCursor::ReadRecord()
{
    unsigned char bytes[kCentralRecordSize];
    readable_ = file_.ReadAt(position_, bytes, sizeof bytes);
    if (readable_) {
        record_ = ParseCentralRecord(bytes);
        readable_ = record_.signature == kCentralRecordSignature;
    }
}

bool CentralDirectoryCursor::MoveTo(std::int32_t index)
{
    if (index < 0 || index >= count_) {
        return false;
    }
    if (index < index_) {
        GoToFirst();
    }
    while (index_ < index) {
        if (!GoToNext()) {
            return false;
        }
    }
    return readable_;
}

} // namespace korvex::zip
