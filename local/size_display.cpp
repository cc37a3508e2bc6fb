#include "local/size_display.h"

#include "platform/file_system.h"

#include <cstdio>

namespace korvex {
namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;
constexpr std::uint64_t kGigabyte = 1024 * kMegabyte;

// Whole kilobytes below a megabyte (1023 bytes are "0 KB"), else megabytes or gigabytes with
// one decimal, so that a card's free space reads at a glance.
std::string ReadableSize(std::uint64_t bytes)
{
    if (bytes < kMegabyte) {
        return std::to_string(bytes / 1024) + " KB";
    }
    const bool gigabytes = bytes >= kGigabyte;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s",
                  static_cast<double>(bytes) /
                      static_cast<double>(gigabytes ? kGigabyte : kMegabyte),
                  gigabytes ? "GB" : "MB");
    return text;
}

} // namespace

SizeDisplay DescribeSizes(std::uint64_t selectedTotal, const std::string& drive)
{
    SizeDisplay display{ReadableSize(selectedTotal), "---", false};
    const auto free = drive.empty() ? std::nullopt : platform::FreeSpace(drive);
    if (!free) {
        return display;
    }
    if (selectedTotal > *free) {
        display.remainingText.clear();
        display.notEnoughSpace = true;
    } else {
        display.remainingText = ReadableSize(*free - selectedTotal);
    }
    return display;
}

} // namespace korvex
