/*
 * Read loops until the request is met, calling Copy for stored data or Inflate for deflated data,
 * and folds each produced block into crc_. Inflate refills input_ through FillInput only once zlib
 * has used all of it. nextOffset_ and the two Left counters track progress through the entry, and
 * Finish judges the end from uncompressedLeft_ and crc_.
 */
#include "zip/entry_reader.h"

#include "zip/archive_file.h"
#include "zip/zip_records.h"

#include <algorithm>

#include <libdeflate.h>

namespace korvex::zip {

EntryReader::EntryReader(const ArchiveFile& file, const EntryData& data)
    : file_(file), data_(data), nextOffset_(data.offset), compressedLeft_(data.compressedSize),
      uncompressedLeft_(data.uncompressedSize)
{
    // input_ and the zlib stream exist only for deflated entries; Read copies any other method as
    // stored data.
    if (data_.method == kMethodDeflated) {
        input_.reset(new unsigned char[kInputSize]);
        // Window bits -15: raw deflate data with a 32 KB window, no zlib header or trailer.
        inflating_ = inflateInit2(&stream_, -15) == Z_OK;
    }
}

EntryReader::~EntryReader()
{
    if (inflating_) {
        inflateEnd(&stream_);
    }
}

bool EntryReader::IsOpen() const
{
    return data_.method != kMethodDeflated || inflating_;
}

bool EntryReader::FillInput()
{
    const std::size_t length = std::min<std::size_t>(kInputSize, compressedLeft_);
    if (!file_.ReadAt(nextOffset_, input_.get(), length)) {
        return false;
    }
    nextOffset_ += length;
    compressedLeft_ -= static_cast<std::uint32_t>(length);
    inputAvailable_ = length;
    inputPosition_ = 0;
    return true;
}

std::ptrdiff_t EntryReader::Read(unsigned char* out, std::size_t length)
{
    // Output is capped at the stated uncompressed size, so uncompressedLeft_ never underflows and
    // any longer stream is cut off.
    length = std::min<std::size_t>(length, uncompressedLeft_);
    std::size_t produced = 0;
    while (produced < length && !streamEnded_) {
        const std::size_t inputBefore = inputAvailable_;
        const std::uint32_t compressedBefore = compressedLeft_;
        const std::ptrdiff_t made = data_.method == kMethodDeflated
                                        ? Inflate(out + produced, length - produced)
                                        : Copy(out + produced, length - produced);
        if (made < 0) {
            return -1;
        }
        // libdeflate's CRC-32 gives the same values as zlib's, several times faster.
        crc_ = libdeflate_crc32(crc_, out + produced, static_cast<std::size_t>(made));
        produced += static_cast<std::size_t>(made);
        uncompressedLeft_ -= static_cast<std::uint32_t>(made);
        // No progress: the input is used up, so the data ends short of its stated size.
        if (made == 0 && inputAvailable_ == inputBefore && compressedLeft_ == compressedBefore) {
            break;
        }
    }
    return static_cast<std::ptrdiff_t>(produced);
}

std::ptrdiff_t EntryReader::Copy(unsigned char* out, std::size_t length)
{
    // Stored data is the output itself: read it straight into the caller's buffer.
    length = std::min<std::size_t>(length, compressedLeft_);
    if (!file_.ReadAt(nextOffset_, out, length)) {
        return -1;
    }
    nextOffset_ += length;
    compressedLeft_ -= static_cast<std::uint32_t>(length);
    return static_cast<std::ptrdiff_t>(length);
}

std::ptrdiff_t EntryReader::Inflate(unsigned char* out, std::size_t length)
{
    // When the compressed bytes are gone and the input is empty, zlib runs with no input, reports
    // Z_BUF_ERROR and returns 0, so Read sees no progress.
    if (inputAvailable_ == 0 && compressedLeft_ > 0 && !FillInput()) {
        return -1;
    }
    stream_.next_in = input_.get() + inputPosition_;
    stream_.avail_in = static_cast<uInt>(inputAvailable_);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(length);
    const int result = inflate(&stream_, Z_NO_FLUSH);
    const std::size_t consumed = inputAvailable_ - stream_.avail_in;
    inputPosition_ += consumed;
    inputAvailable_ -= consumed;
    // Z_BUF_ERROR means only that no progress was possible, not that the data is damaged.
    if (result == Z_STREAM_END) {
        streamEnded_ = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>(length - stream_.avail_out);
}

EntryReader::End EntryReader::Finish() const
{
    // Tested first, so a short entry is Incomplete even when its partial CRC-32 happens to match.
    if (uncompressedLeft_ > 0) {
        return End::Incomplete;
    }
    return crc_ == data_.crc32 ? End::Complete : End::CrcMismatch;
}

} // namespace korvex::zip
