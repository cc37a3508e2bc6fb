#pragma once

#include "pe_writer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvex::tools {

// The string table resources for the texts (UTF-8) by id: blocks of 16 length-prefixed UTF-16
// strings, block id = id / 16 + 1; ids without a text get an empty slot.
std::vector<Resource> StringTableResources(const std::map<std::uint16_t, std::string>& texts,
                                           std::uint16_t language);

// The bitmap resource made from a ".bmp" file: the file without its 14-byte file header.
// Nothing, with a reason in `error`, when the bytes are not a bitmap file.
std::optional<Resource> BitmapResource(std::uint16_t id, std::span<const std::uint8_t> bmpFile,
                                       std::uint16_t language, std::string& error);

// The resources made from an ".ico" file: one icon image resource per image of the file,
// numbered from `nextImageId` on (which is advanced), and the icon group `groupId` that lists
// them. Nothing, with a reason in `error`, when the bytes are not an icon file.
std::optional<std::vector<Resource>> IconResources(std::uint16_t groupId,
                                                   std::span<const std::uint8_t> icoFile,
                                                   std::uint16_t language,
                                                   std::uint16_t& nextImageId, std::string& error);

// The texts of the version resource's string table.
struct VersionTexts {
    std::string companyName;
    std::string fileDescription;
    std::string productName;
    std::string version; // "1.2.3" or "1.2.3.4"
};

// The version resource (id 1): fixed file information, a string table for the language with
// code page 1200 (UTF-16), and "\VarFileInfo\Translation" naming the language.
Resource VersionResource(const VersionTexts& texts, std::uint16_t language);

} // namespace korvex::tools
