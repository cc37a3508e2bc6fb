#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <zlib.h>

namespace korvex::zip {

class ArchiveFile;

// Where an entry's data lies and what it must produce.
struct EntryData {
    std::uint64_t offset = 0; // file position of the first compressed byte
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t method = 0; // stored or deflated
};

// Reads one entry's data, stored or raw-deflated, keeping a running CRC-32. Deflated data
// streams through zlib from a 128 KB input buffer; stored data is read straight into the
// caller's buffer. The archive is never loaded whole, so entries of any size take the same
// small, fixed memory.
class EntryReader {
public:
    enum class End {
        Complete,    // every byte the directory promised was produced and the CRC-32 matches
        CrcMismatch, // every byte was produced but the CRC-32 differs
        Incomplete,  // the data ended (input ran out, or the deflate stream ended) too early
    };

    EntryReader(const ArchiveFile& file, const EntryData& data);
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // False when the inflate stream could not be set up.
    bool IsOpen() const;

    // Reads up to `length` bytes. Returns the number produced, 0 at the end of the data (also
    // when it ends early), or -1 when the archive cannot be read or the deflate data is damaged.
    std::ptrdiff_t Read(unsigned char* out, std::size_t length);

    // How the data ended; meaningful after Read returned 0.
    End Finish() const;

private:
    bool FillInput();
    std::ptrdiff_t Inflate(unsigned char* out, std::size_t length);
    std::ptrdiff_t Copy(unsigned char* out, std::size_t length);

    static constexpr std::size_t kInputSize = 128 * 1024;

    const ArchiveFile& file_;
    EntryData data_;
    std::unique_ptr<unsigned char[]> input_;
    std::size_t inputAvailable_ = 0;
    std::size_t inputPosition_ = 0;
    std::uint64_t nextOffset_ = 0;
    std::uint32_t compressedLeft_ = 0;
    std::uint32_t uncompressedLeft_ = 0;
    std::uint32_t crc_ = 0;
    z_stream stream_{};
    bool inflating_ = false;
    bool streamEnded_ = false;
};

} // namespace korvex::zip
