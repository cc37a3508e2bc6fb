#include "platform/fat_names.h"

#include <sys/statvfs.h>

namespace korvex::platform {

std::optional<std::string> FatNameFault(std::string_view name)
{
    constexpr std::string_view kForbidden = ":*?\"<>|";
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return std::string("it holds a control character");
        }
        if (kForbidden.find(c) != std::string_view::npos) {
            return "it holds '" + std::string(1, c) + "'";
        }
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        return std::string(name.back() == '.' ? "it ends with a dot" : "it ends with a space");
    }
    return std::nullopt;
}

std::uint64_t AllocationUnit(const std::string& path)
{
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0) {
        return 4096;
    }
    const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    return unit != 0 ? unit : 4096;
}

} // namespace korvex::platform
