#pragma once

#include "zip/reused_buffer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct libdeflate_decompressor;

namespace korvex::zip {

class ArchiveFile;
struct EntryData;

// Inflates a deflated entry in one go: its compressed bytes in one read, inflated by libdeflate
// in one call into a buffer of the entry's size. Whole-buffer inflating is much faster than
// zlib's streaming inflate, but needs both sizes in memory at once, so only entries whose
// compressed and uncompressed sizes are both within kLimit are taken; larger ones stream
// through EntryReader. The buffers are kept for the next entry, so memory stays within twice
// the limit however many entries an archive holds.
class WholeEntryInflater {
public:
    static constexpr std::uint32_t kLimit = 8u * 1024 * 1024;

    WholeEntryInflater();
    ~WholeEntryInflater();
    WholeEntryInflater(const WholeEntryInflater&) = delete;
    WholeEntryInflater& operator=(const WholeEntryInflater&) = delete;

    // True for a deflated entry whose sizes are both within kLimit.
    static bool Suits(const EntryData& data);

    // The entry's data: exactly its stated uncompressed size, valid until the next call.
    // Nothing when the entry does not suit, its compressed bytes cannot all be read, or they do
    // not inflate to exactly the stated size: the streaming reader then reads the entry and
    // tells what is wrong with it, as it always has. The CRC-32 is not checked here.
    std::optional<std::span<const unsigned char>> Inflate(const ArchiveFile& file,
                                                          const EntryData& data);

private:
    libdeflate_decompressor* decompressor_ = nullptr;
    ReusedBuffer input_;
    ReusedBuffer output_;
};

} // namespace korvex::zip
