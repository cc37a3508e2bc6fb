/*
 * Checks whether a name can be stored on a FAT card and used as one path component.
 * NameComponentFault first rejects what would break a path, then defers to FatNameFault. Both
 * return the reason as text. AllocationUnit asks the volume for its block size.
 */
#include "platform/fat_names.h"

#include <sys/statvfs.h>

namespace korvex::platform {

std::optional<std::string> FatNameFault(std::string_view name)
{
    constexpr std::string_view kForbidden = ":*?\"<>|";
    for (const char c : name) {
        // Checked per byte, so NUL, tab and newline are caught, while UTF-8 bytes at 0x80 and
        // above pass.
        if (static_cast<unsigned char>(c) < 0x20) {
            return std::string("it holds a control character");
        }
        if (kForbidden.find(c) != std::string_view::npos) {
            return "it holds '" + std::string(1, c) + "'";
        }
    }
    // For "a." the answer is "it ends with a dot".
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        return std::string(name.back() == '.' ? "it ends with a dot" : "it ends with a space");
    }
    return std::nullopt;
}

std::optional<std::string> NameComponentFault(std::string_view name)
{
    if (name.empty()) {
        return std::string("it is empty");
    }
    // These two would point at the folder itself or its parent instead of naming an entry in it.
    if (name == "." || name == "..") {
        return std::string("it names a folder itself, not an entry in it");
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte == '/' || byte == '\\') {
            return std::string("it holds a folder separator");
        }
        // DEL, and C1 controls as UTF-8 encodes them (U+0080 .. U+009F: 0xC2 0x80 .. 0x9F).
        const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                        static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        // A lone 0xC2 at the end is not taken as a C1 control.
        if (byte == 0x7F || c1) {
            return std::string("it holds a control character");
        }
    }
    return FatNameFault(name);
}

std::uint64_t AllocationUnit(const std::string& path)
{
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0) {
        return 4096;
    }
    // The fragment size is preferred; a volume reporting 0 for both sizes still gets 4096, so
    // rounding never divides by zero.
    const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    return unit != 0 ? unit : 4096;
}

} // namespace korvex::platform
