#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::platform {

// The rules of the FAT file systems that the device's cards use, applied to any folder that
// stands for a card: names compare ignoring case (see FindNameIgnoringCase), some names
// cannot be stored, and space is taken in whole allocation units.

// Why a FAT card cannot hold a file or folder named `name` (one path component): it holds one
// of : * ? " < > | or a control character, or ends with a dot or a space. Nothing when the
// name can be stored.
std::optional<std::string> FatNameFault(std::string_view name);

// Why `name` (UTF-8) cannot be used as one component of a path below a folder: it is empty,
// "." or "..", holds '/' or a backslash, holds a control character (C0, DEL or C1), or FatNameFault
// refuses it. Nothing when the name stays one component wherever it is put. Names that come
// from outside (a server's list) go through this before any path is made of them.
std::optional<std::string> NameComponentFault(std::string_view name);

// The allocation unit (cluster) of the volume holding `path`, from statvfs; 4096 when the
// volume cannot be asked.
std::uint64_t AllocationUnit(const std::string& path);

// `bytes` rounded up to whole allocation units of `unit` bytes.
constexpr std::uint64_t RoundUpToUnit(std::uint64_t bytes, std::uint64_t unit)
{
    return unit == 0 ? bytes : (bytes + unit - 1) / unit * unit;
}

} // namespace korvex::platform
