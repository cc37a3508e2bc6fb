#include "local/size_display.h"

#include "platform/file_system.h"

namespace korvex {
namespace {

std::string Kilobytes(std::uint64_t bytes)
{
    return std::to_string(bytes / 1024) + " KB";
}

} // namespace

SizeDisplay DescribeSizes(std::uint64_t selectedTotal, const std::string& drive)
{
    SizeDisplay display{Kilobytes(selectedTotal), "---", false};
    const auto free = drive.empty() ? std::nullopt : platform::FreeSpace(drive);
    if (!free) {
        return display;
    }
    if (selectedTotal > *free) {
        display.remainingText.clear();
        display.notEnoughSpace = true;
    } else {
        display.remainingText = Kilobytes(*free - selectedTotal);
    }
    return display;
}

} // namespace korvex
