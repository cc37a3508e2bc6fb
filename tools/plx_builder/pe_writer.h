#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace korvex::tools {

// The type or name of a resource: a number, or a name (stored upper case, as resource
// compilers store names).
using ResourceKey = std::variant<std::uint16_t, std::u16string>;

struct Resource {
    ResourceKey type;
    ResourceKey name;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
};

// Well-known resource types.
inline constexpr std::uint16_t kTypeBitmap = 2;
inline constexpr std::uint16_t kTypeIcon = 3;
inline constexpr std::uint16_t kTypeString = 6;
inline constexpr std::uint16_t kTypeGroupIcon = 14;
inline constexpr std::uint16_t kTypeVersion = 16;

// Lays the resources out as a resource-only 32-bit Windows DLL: DOS header and stub, PE
// headers marked as a DLL without entry point, and one ".rsrc" section holding the resource
// directory tree (named entries first, sorted by name, then numbered entries ascending, as
// the Windows loader's binary search requires). Two resources with the same type, name and
// language: the later one wins.
std::vector<std::uint8_t> BuildResourceDll(const std::vector<Resource>& resources);

} // namespace korvex::tools
