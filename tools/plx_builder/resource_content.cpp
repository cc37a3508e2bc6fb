/*
 * Turns texts, bitmap and icon files and version details into Resource records for
 * BuildResourceDll. Texts are packed into 16-slot string-table blocks, and bitmaps lose their file
 * header. An icon file splits into one icon resource per image plus a group resource that refers
 * to them by id. The version resource is built as a tree of VersionNode values, which a recursive
 * Write serialises, patching each node's length after its children are written.
 */
#include "resource_content.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "little_endian.h"
#include "platform/byte_view.h"
#include "platform/code_page.h"

namespace korvex::tools {
namespace {

// 1200 is the UTF-16 little-endian code page; it appears in the string table key and in the
// Translation value.
constexpr std::uint16_t kUnicodeCodePage = 1200;

void Align4(std::vector<std::uint8_t>& out)
{
    // Alignment counts from the start of the vector, which is the start of the resource data.
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// One node of a version resource: a key, a text or binary value and children, written with
// its length, value length and type, each part 4-byte aligned.
struct VersionNode {
    std::string key;
    // When set, the node's type is 1 and its value length counts UTF-16 units; otherwise the type
    // is 0 and the length counts bytes.
    bool text = false;
    std::optional<std::u16string> textValue; // nothing for a node that only holds children
    std::vector<std::uint8_t> binaryValue;
    std::vector<VersionNode> children;

    void Write(std::vector<std::uint8_t>& out) const
    {
        // Aligning before recording start makes every node, each child included, begin on a 4-byte
        // boundary.
        Align4(out);
        const std::size_t start = out.size();
        PutU16(out, 0); // length, patched below
        // A text value's length counts UTF-16 units including the terminating zero.
        const std::size_t valueLength =
            text ? (textValue ? textValue->size() + 1 : 0) : binaryValue.size();
        PutU16(out, static_cast<std::uint16_t>(valueLength));
        PutU16(out, text ? 1 : 0);
        // The key is written as zero-terminated UTF-16, then padded so the value starts aligned.
        for (char16_t c : platform::Utf8ToUtf16(key)) {
            PutU16(out, c);
        }
        PutU16(out, 0);
        Align4(out);
        if (textValue) {
            for (char16_t c : *textValue) {
                PutU16(out, c);
            }
            PutU16(out, 0);
        } else {
            out.insert(out.end(), binaryValue.begin(), binaryValue.end());
        }
        for (const VersionNode& child : children) {
            child.Write(out);
        }
        // The length covers header, key, value and all children with their padding, and is cut to
        // 16 bits.
        const auto length = static_cast<std::uint16_t>(out.size() - start);
        out[start] = static_cast<std::uint8_t>(length);
        out[start + 1] = static_cast<std::uint8_t>(length >> 8);
    }
};

VersionNode TextNode(const std::string& key, const std::string& value)
{
    VersionNode node;
    node.key = key;
    node.text = true;
    node.textValue = platform::Utf8ToUtf16(value);
    return node;
}

// The four 16-bit parts of a dotted version text; missing parts are 0.
std::array<std::uint16_t, 4> VersionParts(const std::string& version)
{
    std::array<std::uint16_t, 4> parts{};
    std::istringstream in(version);
    std::string part;
    // At most four parts are read and the rest ignored; a non-numeric part gives 0, and values
    // above 65535 keep their low 16 bits: "1.2.3" gives {1, 2, 3, 0}.
    for (std::size_t i = 0; i < parts.size() && std::getline(in, part, '.'); ++i) {
        parts[i] = static_cast<std::uint16_t>(std::strtoul(part.c_str(), nullptr, 10));
    }
    return parts;
}

std::vector<std::uint8_t> FixedFileInfo(const std::string& version)
{
    const auto parts = VersionParts(version);
    // For "1.2.3", high is 0x00010002 and low is 0x00030000.
    const std::uint32_t high = (std::uint32_t{parts[0]} << 16) | parts[1];
    const std::uint32_t low = (std::uint32_t{parts[2]} << 16) | parts[3];
    std::vector<std::uint8_t> info;
    PutU32(info, 0xFEEF04BD); // signature
    PutU32(info, 0x00010000); // structure version
    PutU32(info, high);       // file version
    PutU32(info, low);
    // The product version repeats the file version.
    PutU32(info, high); // product version
    PutU32(info, low);
    PutU32(info, 0x3F);       // flags mask
    PutU32(info, 0);          // flags
    PutU32(info, 0x00040004); // Windows NT, 32-bit
    PutU32(info, 2);          // a DLL
    PutU32(info, 0);
    PutU32(info, 0); // date
    PutU32(info, 0);
    return info;
}

} // namespace

std::vector<Resource> StringTableResources(const std::map<std::uint16_t, std::string>& texts,
                                           std::uint16_t language)
{
    std::map<std::uint16_t, std::array<std::u16string, 16>> blocks;
    for (const auto& [id, text] : texts) {
        // Id 35 goes to block 3, slot 3; ids 0 to 15 share block 1.
        blocks[static_cast<std::uint16_t>(id / 16 + 1)][id % 16] = platform::Utf8ToUtf16(text);
    }
    std::vector<Resource> resources;
    for (const auto& [blockId, strings] : blocks) {
        Resource resource{kTypeString, blockId, language, {}};
        // Every block writes all 16 slots; an empty slot is one zero length word, and no text has
        // a terminator.
        for (const std::u16string& text : strings) {
            PutU16(resource.data, static_cast<std::uint16_t>(text.size()));
            for (char16_t c : text) {
                PutU16(resource.data, c);
            }
        }
        resources.push_back(std::move(resource));
    }
    return resources;
}

std::optional<Resource> BitmapResource(std::uint16_t id, std::span<const std::uint8_t> bmpFile,
                                       std::uint16_t language, std::string& error)
{
    constexpr std::size_t kFileHeaderSize = 14;
    // Needs "BM" and at least 12 bytes after the 14-byte file header; the rest of the header is
    // not checked.
    if (bmpFile.size() < kFileHeaderSize + 12 || bmpFile[0] != 'B' || bmpFile[1] != 'M') {
        error = "not a BMP file";
        return std::nullopt;
    }
    const auto body = bmpFile.subspan(kFileHeaderSize);
    return Resource{kTypeBitmap, id, language, {body.begin(), body.end()}};
}

std::optional<std::vector<Resource>> IconResources(std::uint16_t groupId,
                                                   std::span<const std::uint8_t> icoFile,
                                                   std::uint16_t language,
                                                   std::uint16_t& nextImageId, std::string& error)
{
    // The ICO header is a reserved word of 0, a type of 1, then the image count.
    if (icoFile.size() < 6 || platform::LoadLe16(icoFile.data()) != 0 ||
        platform::LoadLe16(icoFile.data() + 2) != 1) {
        error = "not an ICO file";
        return std::nullopt;
    }
    const std::uint16_t count = platform::LoadLe16(icoFile.data() + 4);
    std::vector<Resource> resources;
    Resource group{kTypeGroupIcon, groupId, language, {}};
    PutU16(group.data, 0);
    PutU16(group.data, 1);
    PutU16(group.data, count);
    // A count of 0 yields only a group resource holding its 6-byte header.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + i * 16;
        // Directory entries are 16 bytes each, starting at offset 6.
        if (entry + 16 > icoFile.size()) {
            error = "ICO directory is truncated";
            return std::nullopt;
        }
        const std::uint32_t size = platform::LoadLe32(icoFile.data() + entry + 8);
        const std::uint32_t offset = platform::LoadLe32(icoFile.data() + entry + 12);
        // Comparing against the remaining length avoids overflow in offset + size.
        if (offset > icoFile.size() || size > icoFile.size() - offset) {
            error = "ICO image lies outside the file";
            return std::nullopt;
        }
        // The id is taken before any later image is checked, so a failure after some images leaves
        // nextImageId already advanced past them.
        const std::uint16_t imageId = nextImageId++;
        // Group entries repeat the file's first 12 directory bytes and end in the image's id.
        group.data.insert(group.data.end(), icoFile.begin() + static_cast<std::ptrdiff_t>(entry),
                          icoFile.begin() + static_cast<std::ptrdiff_t>(entry + 12));
        PutU16(group.data, imageId);
        const auto image = icoFile.subspan(offset, size);
        resources.push_back({kTypeIcon, imageId, language, {image.begin(), image.end()}});
    }
    // The group is added after all of its images.
    resources.push_back(std::move(group));
    return resources;
}

Resource VersionResource(const VersionTexts& texts, std::uint16_t language)
{
    char tableKey[9];
    // Language 0x0409 gives "040904B0"; eight hex digits and the terminator fill the 9-byte
    // buffer.
    std::snprintf(tableKey, sizeof tableKey, "%04X%04X", language, kUnicodeCodePage);

    VersionNode table;
    table.key = tableKey;
    // A text node without a value gets value length 0 and type 1.
    table.text = true;
    table.children = {
        TextNode("CompanyName", texts.companyName),
        TextNode("FileDescription", texts.fileDescription), TextNode("FileVersion", texts.version),
        TextNode("ProductName", texts.productName), TextNode("ProductVersion", texts.version)};
    VersionNode stringFileInfo;
    stringFileInfo.key = "StringFileInfo";
    stringFileInfo.text = true;
    stringFileInfo.children = {table};

    VersionNode translation;
    translation.key = "Translation";
    // The 4-byte binary value is the language followed by the code page.
    PutU16(translation.binaryValue, language);
    PutU16(translation.binaryValue, kUnicodeCodePage);
    VersionNode varFileInfo;
    varFileInfo.key = "VarFileInfo";
    varFileInfo.text = true;
    varFileInfo.children = {translation};

    VersionNode root;
    root.key = "VS_VERSION_INFO";
    // The root carries the 52-byte fixed file information as a binary value, so its type is 0.
    root.binaryValue = FixedFileInfo(texts.version);
    root.children = {stringFileInfo, varFileInfo};

    Resource resource{kTypeVersion, std::uint16_t{1}, language, {}};
    root.Write(resource.data);
    return resource;
}

} // namespace korvex::tools
