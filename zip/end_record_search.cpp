/*
 * Scans the file's tail backwards for the last end-record signature, reading windows of at most
 * kWindowSize bytes into one stack buffer and testing each window from its end.
 */
#include "zip/end_record_search.h"

#include "platform/byte_view.h"
#include "zip/archive_file.h"
#include "zip/zip_records.h"

#include <algorithm>
#include <array>

namespace korvex::zip {
namespace {

constexpr std::uint64_t kSearchLimit = 65535;
constexpr std::uint64_t kWindowStep = 1024;
// Windows overlap by 4 bytes, so a signature split across one window's start lies wholly inside
// the next window read.
constexpr std::uint64_t kWindowSize = kWindowStep + 4;

// Offset within the window of the last signature in it, if any.
std::optional<std::uint64_t> LastSignatureIn(const unsigned char* window, std::uint64_t length)
{
    // Scanning down from the end returns the hit nearest the window's end.
    for (std::uint64_t i = length; i >= 4; --i) {
        if (platform::LoadLe32(window + i - 4) == kEndRecordSignature) {
            return i - 4;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> FindEndRecord(const ArchiveFile& file)
{
    const std::uint64_t size = file.Size();
    // A file shorter than the limit is searched from offset 0: size 1000 gives searchStart 0 and a
    // single window of all 1000 bytes.
    const std::uint64_t searchStart = size - std::min(size, kSearchLimit);
    std::array<unsigned char, kWindowSize> window{};

    std::uint64_t windowEnd = size;
    while (windowEnd > searchStart) {
        const std::uint64_t windowStart =
            windowEnd - std::min(windowEnd - searchStart, kWindowSize);
        const std::uint64_t length = windowEnd - windowStart;
        if (!file.ReadAt(windowStart, window.data(), length)) {
            return std::nullopt;
        }
        if (auto hit = LastSignatureIn(window.data(), length)) {
            const std::uint64_t position = windowStart + *hit;
            if (position == 0) {
                return std::nullopt;
            }
            return position;
        }
        if (windowStart == searchStart) {
            break;
        }
        windowEnd = windowStart + (kWindowSize - kWindowStep);
    }
    return std::nullopt;
}

} // namespace korvex::zip
