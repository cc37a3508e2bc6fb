#include "package/read_back.h"

#include "platform/card_volume.h"

namespace korvex {

std::optional<std::string> FirstFileReadingBackWrong(const std::vector<WrittenFile>& files)
{
    for (const WrittenFile& file : files) {
        const auto crc = platform::ReadBackCrc32(file.path);
        if (!crc || *crc != file.crc32) {
            return file.path;
        }
    }
    return std::nullopt;
}

} // namespace korvex
