// korvex-zlib-floor: the least work any zlib-based extraction of an archive must do. It walks
// the central directory, reads every entry's compressed data, inflates it with zlib's streaming
// inflate and computes its CRC-32, and writes nothing. Stored entries are read and checked.
// Used by bench/unzip_bench.sh as the floor that korvex-unzip is compared with.
//
//   korvex-zlib-floor ARCHIVE     (a zip file, or a package: bytes in front are skipped)
// Prints the entries, the bytes produced and how many entries failed; exits 1 on a failure.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Chunk of compressed input handed to inflate at a time.
constexpr std::size_t kInputSize = 128 * 1024;
// Inflate output buffer; stored entries are also read through it in pieces of this size.
constexpr std::size_t kOutputSize = 1024 * 1024;

// Zip fields are little-endian; the result is 32 bits wide so Le32 can shift the high half by 16.
std::uint32_t Le16(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

std::uint32_t Le32(const unsigned char* p)
{
    return Le16(p) | (Le16(p + 2) << 16);
}

// pread may return fewer bytes than asked, so this loops until all arrive. An error or end of file
// (n == 0) gives false instead of a short buffer.
bool ReadAt(int fd, std::uint64_t offset, unsigned char* out, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = pread(fd, out, length, static_cast<off_t>(offset));
        if (n <= 0) {
            return false;
        }
        out += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// One central directory record; localHeader already includes the bytes in front of the archive.
struct Entry {
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint64_t localHeader = 0;
};

// The entries of the central directory, with offsets shifted by the bytes in front.
bool ReadDirectory(int fd, std::uint64_t fileSize, std::vector<Entry>& entries)
{
    // The end record is 22 bytes plus a comment of at most 65535, so it lies in the last 65557
    // bytes; a smaller file is read whole.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 65557));
    std::vector<unsigned char> tail(tailSize);
    if (!ReadAt(fd, fileSize - tailSize, tail.data(), tailSize)) {
        return false;
    }
    std::size_t end = tailSize;
    // Scans backwards from the last place a 22-byte record fits, so the signature nearest the end
    // is taken; a tail under 22 bytes finds nothing.
    for (std::size_t i = tailSize >= 22 ? tailSize - 22 + 1 : 0; i-- > 0;) {
        if (Le32(&tail[i]) == 0x06054b50) {
            end = i;
            break;
        }
    }
    if (end == tailSize) {
        return false;
    }
    const std::uint64_t endPosition = fileSize - tailSize + end;
    // Offsets 10, 12 and 16 of the end record hold the entry count, directory size and directory
    // offset.
    const std::uint32_t count = Le16(&tail[end + 10]);
    const std::uint32_t directorySize = Le32(&tail[end + 12]);
    const std::uint32_t directoryOffset = Le32(&tail[end + 16]);
    // The directory ends where the end record starts, so any gap is prepended bytes. Example: end
    // record at 1100, directory at offset 900 with size 100, so 100 bytes are prepended and every
    // stored offset moves by 100.
    const std::uint64_t prepended = endPosition - directoryOffset - directorySize;
    std::vector<unsigned char> directory(directorySize);
    if (!ReadAt(fd, directoryOffset + prepended, directory.data(), directory.size())) {
        return false;
    }
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each record has 46 fixed bytes; bounds and signature are checked before any field is
        // read.
        if (at + 46 > directory.size() || Le32(&directory[at]) != 0x02014b50) {
            return false;
        }
        const unsigned char* record = &directory[at];
        entries.push_back({static_cast<std::uint16_t>(Le16(record + 10)), Le32(record + 16),
                           Le32(record + 20), Le32(record + 24), Le32(record + 42) + prepended});
        // The record's variable part is its name, extra field and comment, whose lengths sit at
        // 28, 30 and 32.
        at += 46 + Le16(record + 28) + Le16(record + 30) + Le16(record + 32);
    }
    return true;
}

// Inflates (or reads) one entry and checks its CRC-32; the output goes nowhere.
bool CheckEntry(int fd, const Entry& entry, unsigned char* input, unsigned char* output,
                std::uint64_t& produced)
{
    unsigned char header[30];
    if (!ReadAt(fd, entry.localHeader, header, sizeof header)) {
        return false;
    }
    // Data starts after the local header's own name and extra field, read from the local header
    // because their lengths can differ from the directory's.
    std::uint64_t offset = entry.localHeader + 30 + Le16(header + 26) + Le16(header + 28);
    std::uint32_t left = entry.compressedSize;
    std::uint32_t crc = 0;
    // Method 0 is stored data: compressedSize bytes are checked directly with no inflate.
    if (entry.method == 0) {
        while (left > 0) {
            const std::size_t n = std::min<std::size_t>(left, kOutputSize);
            if (!ReadAt(fd, offset, output, n)) {
                return false;
            }
            crc = static_cast<std::uint32_t>(crc32(crc, output, static_cast<uInt>(n)));
            offset += n;
            left -= static_cast<std::uint32_t>(n);
            produced += n;
        }
        return crc == entry.crc;
    }
    // Every other method goes to raw deflate (negative window bits, so no zlib header is
    // expected).
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) {
        return false;
    }
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        // Input is refilled only after inflate has used up the previous chunk; once left is 0,
        // inflate works on what remains.
        if (stream.avail_in == 0 && left > 0) {
            const std::size_t n = std::min<std::size_t>(left, kInputSize);
            if (!ReadAt(fd, offset, input, n)) {
                // Leaving with result still Z_OK makes the entry fail.
                break;
            }
            offset += n;
            left -= static_cast<std::uint32_t>(n);
            stream.next_in = input;
            stream.avail_in = static_cast<uInt>(n);
        }
        stream.next_out = output;
        stream.avail_out = kOutputSize;
        result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t made = kOutputSize - stream.avail_out;
        crc = static_cast<std::uint32_t>(crc32(crc, output, static_cast<uInt>(made)));
        produced += made;
        // Errors such as Z_BUF_ERROR (input ran out before the stream ended) stop the loop, so
        // truncated data cannot spin forever.
        if (result != Z_OK && result != Z_STREAM_END) {
            break;
        }
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && crc == entry.crc;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    std::vector<Entry> entries;
    // fd < 0 short-circuits, so fstat never sees an invalid descriptor.
    if (fd < 0 || fstat(fd, &status) != 0 ||
        !ReadDirectory(fd, static_cast<std::uint64_t>(status.st_size), entries)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    // Both buffers are allocated once and reused for every entry.
    const auto input = std::make_unique<unsigned char[]>(kInputSize);
    const auto output = std::make_unique<unsigned char[]>(kOutputSize);
    std::uint64_t produced = 0;
    std::size_t failed = 0;
    // A failing entry is counted and the rest are still checked.
    for (const Entry& entry : entries) {
        if (!CheckEntry(fd, entry, input.get(), output.get(), produced)) {
            ++failed;
        }
    }
    close(fd);
    std::printf("%zu entries, %llu bytes, %zu failed\n", entries.size(),
                static_cast<unsigned long long>(produced), failed);
    return failed == 0 ? 0 : 1;
}
