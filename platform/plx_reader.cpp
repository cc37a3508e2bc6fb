#include "platform/plx_reader.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <utility>

#include "platform/code_page.h"
#include "platform/dib_image.h"
#include "platform/png_image.h"

namespace korvex::platform {
namespace {

constexpr std::uint32_t kResourceBitmap = 2;
constexpr std::uint32_t kResourceIcon = 3;
constexpr std::uint32_t kResourceString = 6;
constexpr std::uint32_t kResourceGroupIcon = 14;
constexpr std::uint32_t kResourceVersion = 16;
constexpr std::uint32_t kVersionInfoId = 1;

constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint64_t kDirectoryHeaderSize = 16;
constexpr std::uint64_t kDirectoryEntrySize = 8;
constexpr std::uint64_t kMaxSections = 96;

// The entry of a resource directory (at `offset` in the resource view) whose numeric id is
// `id`, or the first entry of any kind when `id` is nothing. Named entries never match an id.
std::optional<std::uint32_t> FindDirectoryEntry(ByteView view, std::uint64_t offset,
                                                std::optional<std::uint32_t> id)
{
    const auto named = view.U16(offset + 12);
    const auto numbered = view.U16(offset + 14);
    if (!named || !numbered) {
        return std::nullopt;
    }
    const std::uint64_t first = offset + kDirectoryHeaderSize;
    // A count that reaches past the view is cut to the entries that are really there.
    const std::uint64_t fitting = (view.Size() - first) / kDirectoryEntrySize;
    const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t{*named} + *numbered, fitting);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = first + i * kDirectoryEntrySize;
        const std::uint32_t name = *view.U32(entry);
        if (!id || ((name & kHighBit) == 0 && (name & 0xFFFFu) == *id)) {
            return *view.U32(entry + 4);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> SubdirectoryOffset(std::optional<std::uint32_t> entry)
{
    if (!entry || (*entry & kHighBit) == 0) {
        return std::nullopt;
    }
    return *entry & ~kHighBit;
}

std::uint64_t AlignTo4(std::uint64_t offset)
{
    return (offset + 3) & ~std::uint64_t{3};
}

// One block of a version resource: a length, a value length, a type, a key and children.
struct VersionBlock {
    std::uint64_t begin = 0;
    std::uint64_t end = 0; // begin + the block's length, cut to the data
    std::u16string key;
    std::uint64_t valueOffset = 0;
    std::uint64_t valueSize = 0; // in bytes
    std::uint64_t childrenOffset = 0;
};

std::optional<VersionBlock> ReadVersionBlock(ByteView data, std::uint64_t begin,
                                             std::uint64_t limit)
{
    const auto length = data.U16(begin);
    const auto valueLength = data.U16(begin + 2);
    const auto type = data.U16(begin + 4);
    if (!length || !valueLength || !type || *length < 6) {
        return std::nullopt;
    }
    VersionBlock block;
    block.begin = begin;
    block.end = std::min<std::uint64_t>(begin + *length, limit);
    std::uint64_t offset = begin + 6;
    while (true) {
        const auto unit = data.U16(offset);
        if (!unit || offset + 2 > block.end) {
            return std::nullopt;
        }
        offset += 2;
        if (*unit == 0) {
            break;
        }
        block.key.push_back(static_cast<char16_t>(*unit));
    }
    block.valueOffset = AlignTo4(offset);
    // Text values count UTF-16 units, binary values bytes.
    block.valueSize = *type == 1 ? std::uint64_t{*valueLength} * 2 : *valueLength;
    block.childrenOffset = AlignTo4(block.valueOffset + block.valueSize);
    return block;
}

bool KeyEquals(std::u16string_view key, std::string_view ascii)
{
    return key.size() == ascii.size() &&
           std::equal(key.begin(), key.end(), ascii.begin(), [](char16_t a, char b) {
               auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
               return lower(a) == lower(static_cast<unsigned char>(b));
           });
}

// The child of `parent` whose key equals `key` (ignoring ASCII case, as version queries do).
std::optional<VersionBlock> FindVersionChild(ByteView data, const VersionBlock& parent,
                                             std::string_view key)
{
    std::uint64_t offset = parent.childrenOffset;
    while (offset + 6 <= parent.end) {
        const auto child = ReadVersionBlock(data, offset, parent.end);
        if (!child) {
            return std::nullopt;
        }
        if (KeyEquals(child->key, key)) {
            return child;
        }
        offset = AlignTo4(child->end); // a block length is at least 6, so the walk advances
    }
    return std::nullopt;
}

std::uint16_t TranslationLanguage(ByteView version)
{
    const auto root = ReadVersionBlock(version, 0, version.Size());
    if (!root) {
        return 0;
    }
    const auto varFileInfo = FindVersionChild(version, *root, "VarFileInfo");
    if (!varFileInfo) {
        return 0;
    }
    const auto translation = FindVersionChild(version, *varFileInfo, "Translation");
    if (!translation || translation->valueSize < 2 ||
        translation->valueOffset + 2 > translation->end) {
        return 0;
    }
    return version.U16(translation->valueOffset).value_or(0);
}

// The string with index `index` (0 .. 15) of a string table block: 16 length-prefixed UTF-16
// strings one after the other.
std::optional<std::u16string> StringFromBlock(ByteView block, unsigned index)
{
    std::uint64_t offset = 0;
    for (unsigned i = 0;; ++i) {
        const auto length = block.U16(offset);
        if (!length || !block.Contains(offset + 2, std::uint64_t{*length} * 2)) {
            return std::nullopt;
        }
        if (i == index) {
            if (*length == 0) {
                return std::nullopt;
            }
            std::u16string text(*length, u'\0');
            for (std::uint16_t k = 0; k < *length; ++k) {
                text[k] = static_cast<char16_t>(*block.U16(offset + 2 + k * 2u));
            }
            return text;
        }
        offset += 2 + std::uint64_t{*length} * 2;
    }
}

struct IconEntry {
    unsigned size = 0; // width; 0 in the group means 256
    unsigned bitCount = 0;
    std::uint16_t id = 0;
};

// The entries of an icon group, best first: larger images before smaller, deeper before
// shallower.
std::vector<IconEntry> IconEntriesBestFirst(ByteView group)
{
    std::vector<IconEntry> entries;
    const auto type = group.U16(2);
    const auto count = group.U16(4);
    if (!type || !count || *type != 1) {
        return entries;
    }
    for (std::uint64_t i = 0; i < *count; ++i) {
        const std::uint64_t entry = 6 + i * 14;
        if (!group.Contains(entry, 14)) {
            break;
        }
        const unsigned width = *group.U8(entry);
        entries.push_back(
            {width == 0 ? 256u : width, *group.U16(entry + 6), *group.U16(entry + 12)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const IconEntry& a, const IconEntry& b) {
        return a.size != b.size ? a.size > b.size : a.bitCount > b.bitCount;
    });
    return entries;
}

} // namespace

std::optional<PlxFile> PlxFile::Open(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return std::nullopt;
    }
    PlxFile file(std::move(bytes));
    if (!file.ReadHeaders()) {
        return std::nullopt;
    }
    return file;
}

// Reads the DOS header, the PE signature, the file header, the resource entry of the optional
// header's data directories and the section table, and locates the root resource directory.
bool PlxFile::ReadHeaders()
{
    const ByteView file(bytes_);
    if (file.U16(0) != 0x5A4D) { // "MZ"
        return false;
    }
    const auto peOffset = file.U32(0x3C);
    if (!peOffset || file.U32(*peOffset) != 0x00004550) { // "PE\0\0"
        return false;
    }
    const std::uint64_t fileHeader = std::uint64_t{*peOffset} + 4;
    const auto sectionCount = file.U16(fileHeader + 2);
    const auto optionalSize = file.U16(fileHeader + 16);
    const std::uint64_t optionalHeader = fileHeader + 20;
    const auto magic = file.U16(optionalHeader);
    if (!sectionCount || !optionalSize || !magic || *sectionCount > kMaxSections) {
        return false;
    }
    std::uint64_t directoriesAt = 0;
    if (*magic == 0x10B) { // PE32
        directoriesAt = 96;
    } else if (*magic == 0x20B) { // PE32+
        directoriesAt = 112;
    } else {
        return false;
    }
    const auto directoryCount = file.U32(optionalHeader + directoriesAt - 4);
    const std::uint64_t resourceEntry = directoriesAt + 2 * 8;
    if (!directoryCount || *directoryCount < 3 || resourceEntry + 8 > *optionalSize) {
        return false;
    }
    const auto resourceRva = file.U32(optionalHeader + resourceEntry);
    if (!resourceRva || *resourceRva == 0) {
        return false;
    }

    const std::uint64_t table = optionalHeader + *optionalSize;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t at = table + i * 40;
        if (!file.Contains(at, 40)) {
            return false;
        }
        sections_.push_back(
            {*file.U32(at + 12), *file.U32(at + 8), *file.U32(at + 20), *file.U32(at + 16)});
    }
    // The root directory and everything it refers to by directory offsets lie in the section
    // holding it, from the directory's start to the end of the section's data in the file.
    for (const Section& section : sections_) {
        const std::uint64_t start = section.virtualAddress;
        if (*resourceRva < start || *resourceRva - start >= section.rawSize) {
            continue;
        }
        const std::uint64_t offset = std::uint64_t{section.rawOffset} + (*resourceRva - start);
        const std::uint64_t end = std::min<std::uint64_t>(
            std::uint64_t{section.rawOffset} + section.rawSize, bytes_.size());
        if (offset + kDirectoryHeaderSize > end) {
            return false;
        }
        directoryOffset_ = offset;
        directorySize_ = end - offset;
        return true;
    }
    return false;
}

// The file range of `size` bytes at the relative virtual address, when it lies wholly inside
// the file data of one section.
std::optional<std::pair<std::uint64_t, std::uint64_t>> PlxFile::ResolveRva(std::uint32_t rva,
                                                                           std::uint32_t size) const
{
    for (const Section& section : sections_) {
        if (rva < section.virtualAddress) {
            continue;
        }
        const std::uint64_t inSection = rva - section.virtualAddress;
        if (inSection + size > section.rawSize) {
            continue;
        }
        const std::uint64_t offset = section.rawOffset + inSection;
        if (!ByteView(bytes_).Contains(offset, size)) {
            return std::nullopt;
        }
        return std::make_pair(offset, std::uint64_t{size});
    }
    return std::nullopt;
}

// Walks the three levels of the resource tree: type, id, then the first language. The walk
// has a fixed depth, so a directory that points back at itself cannot make it loop.
std::optional<ByteView> PlxFile::FindResource(std::uint32_t type, std::uint32_t id) const
{
    const auto view = ByteView(bytes_).Sub(directoryOffset_, directorySize_);
    if (!view) {
        return std::nullopt;
    }
    const auto typeDirectory = SubdirectoryOffset(FindDirectoryEntry(*view, 0, type));
    if (!typeDirectory) {
        return std::nullopt;
    }
    const auto nameDirectory = SubdirectoryOffset(FindDirectoryEntry(*view, *typeDirectory, id));
    if (!nameDirectory) {
        return std::nullopt;
    }
    const auto language = FindDirectoryEntry(*view, *nameDirectory, std::nullopt);
    if (!language || (*language & kHighBit) != 0) {
        return std::nullopt;
    }
    const auto dataRva = view->U32(*language);
    const auto dataSize = view->U32(std::uint64_t{*language} + 4);
    if (!dataRva || !dataSize) {
        return std::nullopt;
    }
    const auto range = ResolveRva(*dataRva, *dataSize);
    if (!range) {
        return std::nullopt;
    }
    return ByteView(bytes_).Sub(range->first, range->second);
}

std::uint16_t PlxFile::LanguageId() const
{
    const auto version = FindResource(kResourceVersion, kVersionInfoId);
    return version ? TranslationLanguage(*version) : 0;
}

std::optional<std::string> PlxFile::String(std::uint32_t id) const
{
    if (id > 0xFFFF) {
        return std::nullopt;
    }
    const auto block = FindResource(kResourceString, id / 16 + 1);
    if (!block) {
        return std::nullopt;
    }
    const auto text = StringFromBlock(*block, id % 16);
    if (!text) {
        return std::nullopt;
    }
    return Utf16ToUtf8(*text);
}

std::optional<ResourceImage> PlxFile::Bitmap(std::uint32_t id) const
{
    const auto data = FindResource(kResourceBitmap, id);
    return data ? DecodeDib(*data) : std::nullopt;
}

std::optional<ResourceImage> PlxFile::Icon(std::uint32_t id) const
{
    const auto group = FindResource(kResourceGroupIcon, id);
    if (!group) {
        return std::nullopt;
    }
    for (const IconEntry& entry : IconEntriesBestFirst(*group)) {
        const auto data = FindResource(kResourceIcon, entry.id);
        if (!data) {
            continue;
        }
        auto image = LooksLikePng(*data) ? DecodePng(*data) : DecodeIconDib(*data);
        if (image) {
            return image;
        }
    }
    return std::nullopt;
}

} // namespace korvex::platform
