#include "zip/whole_entry_inflater.h"

#include "zip/archive_file.h"
#include "zip/entry_reader.h"
#include "zip/zip_records.h"

#include <libdeflate.h>

namespace korvex::zip {

WholeEntryInflater::WholeEntryInflater() = default;

WholeEntryInflater::~WholeEntryInflater()
{
    if (decompressor_ != nullptr) {
        libdeflate_free_decompressor(decompressor_);
    }
}

bool WholeEntryInflater::Suits(const EntryData& data)
{
    return data.method == kMethodDeflated && data.compressedSize <= kLimit &&
           data.uncompressedSize <= kLimit;
}

std::optional<std::span<const unsigned char>> WholeEntryInflater::Inflate(const ArchiveFile& file,
                                                                          const EntryData& data)
{
    if (!Suits(data)) {
        return std::nullopt;
    }
    if (decompressor_ == nullptr) {
        decompressor_ = libdeflate_alloc_decompressor();
        if (decompressor_ == nullptr) {
            return std::nullopt;
        }
    }
    // At least one byte each, so that an empty entry's buffers are real ones too.
    unsigned char* input = input_.Get(std::size_t{data.compressedSize} + 1);
    unsigned char* output = output_.Get(std::size_t{data.uncompressedSize} + 1);
    if (!file.ReadAt(data.offset, input, data.compressedSize)) {
        return std::nullopt;
    }
    // Without a place for the actual size, libdeflate succeeds only when the stream ends
    // exactly at the stated size; bytes after the end of the stream are ignored, as zlib does.
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor_, input, data.compressedSize, output, data.uncompressedSize, nullptr);
    if (result != LIBDEFLATE_SUCCESS) {
        return std::nullopt;
    }
    return std::span<const unsigned char>(output, data.uncompressedSize);
}

} // namespace korvex::zip
