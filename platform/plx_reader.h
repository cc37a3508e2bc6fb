#pragma once

#include "platform/byte_view.h"
#include "platform/resource_image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex::platform {

// A language library: a resource-only PE file (".plx") read into memory and searched for its
// version language, string table entries, bitmaps and icons by numeric id. Every offset and
// size in the file is checked before use: a damaged or hostile file is refused as a whole when
// its headers are unusable, and otherwise yields nothing for the resources it damages.
class PlxFile {
public:
    // Files above this size are refused; language libraries are a few hundred kilobytes.
    static constexpr std::uint64_t kMaxFileSize = 64 * 1024 * 1024;

    // Reads the file. Nothing when it cannot be read, is too large, is not a PE file, or has no
    // resource section.
    static std::optional<PlxFile> Open(const std::string& path);

    // The language half of the first "\VarFileInfo\Translation" entry of the version
    // resource; 0 when the file has no version resource or no such value.
    std::uint16_t LanguageId() const;

    // The string table entry as UTF-8; nothing when the id has no entry or an empty one.
    std::optional<std::string> String(std::uint32_t id) const;

    // The bitmap resource, decoded; nothing when missing or not decodable.
    std::optional<ResourceImage> Bitmap(std::uint32_t id) const;

    // The largest, deepest image of the icon group with the id that decodes.
    std::optional<ResourceImage> Icon(std::uint32_t id) const;

private:
    struct Section {
        std::uint32_t virtualAddress = 0;
        std::uint32_t virtualSize = 0;
        std::uint32_t rawOffset = 0;
        std::uint32_t rawSize = 0;
    };

    explicit PlxFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool ReadHeaders();
    std::optional<std::pair<std::uint64_t, std::uint64_t>> ResolveRva(std::uint32_t rva,
                                                                      std::uint32_t size) const;
    std::optional<ByteView> FindResource(std::uint32_t type, std::uint32_t id) const;

    std::vector<std::uint8_t> bytes_;
    std::vector<Section> sections_;
    std::uint64_t directoryOffset_ = 0; // file offset of the root resource directory
    std::uint64_t directorySize_ = 0;   // bytes of the section from there on
};

} // namespace korvex::platform
