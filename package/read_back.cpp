#include "package/read_back.h"

#include "platform/card_volume.h"

namespace korvex {

namespace {

// Files being fetched ahead of the one checked.
constexpr std::size_t kFetchAhead = 32;

} // namespace

std::optional<std::string> FirstFileReadingBackWrong(const std::vector<WrittenFile>& files)
{
    std::size_t fetched = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (; fetched < files.size() && fetched <= i + kFetchAhead; ++fetched) {
            platform::RefetchFromMedium(files[fetched].path);
        }
        const auto crc = platform::CachedCrc32(files[i].path);
        if (!crc || *crc != files[i].crc32) {
            return files[i].path;
        }
    }
    return std::nullopt;
}

} // namespace korvex
