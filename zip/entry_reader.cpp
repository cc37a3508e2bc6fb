#include "zip/entry_reader.h"

#include "zip/archive_file.h"
#include "zip/zip_records.h"

#include <algorithm>
#include <cstring>

namespace korvex::zip {

EntryReader::EntryReader(const ArchiveFile& file, const EntryData& data)
    : file_(file), data_(data), input_(new unsigned char[kInputSize]), nextOffset_(data.offset),
      compressedLeft_(data.compressedSize), uncompressedLeft_(data.uncompressedSize)
{
    if (data_.method == kMethodDeflated) {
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
    length = std::min<std::size_t>(length, uncompressedLeft_);
    std::size_t produced = 0;
    while (produced < length && !streamEnded_) {
        if (inputAvailable_ == 0 && compressedLeft_ > 0 && !FillInput()) {
            return -1;
        }
        const std::size_t inputBefore = inputAvailable_;
        std::size_t made = 0;
        if (data_.method == kMethodDeflated) {
            const std::ptrdiff_t inflated = Inflate(out + produced, length - produced);
            if (inflated < 0) {
                return -1;
            }
            made = static_cast<std::size_t>(inflated);
        } else {
            made = std::min(length - produced, inputAvailable_);
            std::memcpy(out + produced, input_.get() + inputPosition_, made);
            inputPosition_ += made;
            inputAvailable_ -= made;
        }
        crc_ = static_cast<std::uint32_t>(crc32(crc_, out + produced, static_cast<uInt>(made)));
        produced += made;
        uncompressedLeft_ -= static_cast<std::uint32_t>(made);
        // No progress: the input is used up, so the data ends short of its stated size.
        if (made == 0 && inputAvailable_ == inputBefore) {
            break;
        }
    }
    return static_cast<std::ptrdiff_t>(produced);
}

std::ptrdiff_t EntryReader::Inflate(unsigned char* out, std::size_t length)
{
    stream_.next_in = input_.get() + inputPosition_;
    stream_.avail_in = static_cast<uInt>(inputAvailable_);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(length);
    const int result = inflate(&stream_, Z_NO_FLUSH);
    const std::size_t consumed = inputAvailable_ - stream_.avail_in;
    inputPosition_ += consumed;
    inputAvailable_ -= consumed;
    if (result == Z_STREAM_END) {
        streamEnded_ = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>(length - stream_.avail_out);
}

EntryReader::End EntryReader::Finish() const
{
    if (uncompressedLeft_ > 0) {
        return End::Incomplete;
    }
    return crc_ == data_.crc32 ? End::Complete : End::CrcMismatch;
}

} // namespace korvex::zip
