/*
 * Builds a resource-only 32-bit PE DLL in memory. BuildResourceDll folds the resources into a
 * three-level map of type, name and language, with names upper-cased. ResourceSectionWriter turns
 * that tree into the bytes of the single ".rsrc" section, and the DOS and PE headers are then
 * written into a Bytes buffer ahead of it. The section writer plans every offset before writing
 * anything, because directory entries point forward at subdirectories, strings and data entries,
 * and each write step pads up to its planned offset. The checksum is computed last over the whole
 * file while its own field is still zero, then patched in place.
 */
#include "pe_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <type_traits>

#include "little_endian.h"

namespace korvex::tools {
namespace {

// Raw file data is padded to multiples of 0x200 bytes.
constexpr std::uint32_t kFileAlignment = 0x200;
// In memory, each section begins on a 0x1000 boundary.
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kImageBase = 0x10000000;
constexpr std::uint32_t kPeOffset = 0x80;
constexpr std::uint32_t kOptionalHeaderSize = 224; // PE32 with 16 data directories
// The single section starts one section alignment after the headers, so its RVA is 0x1000; data
// entries store RVAs based on this.
constexpr std::uint32_t kResourceRva = kSectionAlignment;
// In a directory entry this bit marks a name-string offset in the name field, or a subdirectory
// offset in the offset field.
constexpr std::uint32_t kHighBit = 0x80000000u;

// The classic stub a DOS system runs: print the message and exit.
constexpr std::uint8_t kDosStub[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                     0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
constexpr std::string_view kDosMessage = "This program cannot be run in DOS mode.\r\r\n$";

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment)
{
    // Rounds up to the next multiple, for example AlignUp(416, 0x200) = 512; a value already on a
    // boundary, including 0, is unchanged.
    return (value + alignment - 1) / alignment * alignment;
}

// A growing little-endian byte buffer; every offset used with it counts from its first byte.
class Bytes {
public:
    std::vector<std::uint8_t>& Data() { return data_; }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(data_.size()); }
    void U8(std::uint8_t v) { data_.push_back(v); }
    void U16(std::uint16_t v) { tools::PutU16(data_, v); }
    void U32(std::uint32_t v) { tools::PutU32(data_, v); }
    void Append(const std::uint8_t* p, std::size_t n) { data_.insert(data_.end(), p, p + n); }
    // Only ever grows: a size at or below the current length leaves the buffer as it is, so the
    // writers depend on planned offsets never lying behind what is already written.
    void PadTo(std::uint32_t size) { data_.resize(std::max<std::size_t>(data_.size(), size), 0); }
    void Align(std::uint32_t alignment) { PadTo(AlignUp(Size(), alignment)); }
    // Overwrites four bytes in place, little-endian; bytes at through at + 3 must already exist,
    // because no bounds check is made.
    void PutU32(std::uint32_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            data_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }

private:
    std::vector<std::uint8_t> data_;
};

// Only ASCII a to z are changed; every other UTF-16 unit is kept as it is.
std::u16string UpperName(const std::u16string& name)
{
    std::u16string upper = name;
    for (char16_t& c : upper) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - 32);
        }
    }
    return upper;
}

// Directory order: names first (ordinal order of the upper-case names), then ids ascending.
struct KeyOrder {
    // Named keys sort before numbered ones; names compare by UTF-16 unit value, which matches the
    // stored upper-case form because keys are normalised before insertion.
    bool operator()(const ResourceKey& a, const ResourceKey& b) const
    {
        const bool aNamed = std::holds_alternative<std::u16string>(a);
        const bool bNamed = std::holds_alternative<std::u16string>(b);
        if (aNamed != bNamed) {
            return aNamed;
        }
        if (aNamed) {
            return std::get<std::u16string>(a) < std::get<std::u16string>(b);
        }
        return std::get<std::uint16_t>(a) < std::get<std::uint16_t>(b);
    }
};

using LanguageLevel = std::map<std::uint16_t, const std::vector<std::uint8_t>*>;
using NameLevel = std::map<ResourceKey, LanguageLevel, KeyOrder>;
using TypeLevel = std::map<ResourceKey, NameLevel, KeyOrder>;

// Upper-casing before keys enter the maps makes names that differ only in ASCII case collapse into
// one entry.
ResourceKey Normalised(const ResourceKey& key)
{
    if (const auto* name = std::get_if<std::u16string>(&key)) {
        return UpperName(*name);
    }
    return key;
}

std::uint32_t DirectorySize(std::size_t entries)
{
    // A directory is a 16-byte header plus one 8-byte entry per child; for example, 3 children
    // take 40 bytes.
    return static_cast<std::uint32_t>(16 + 8 * entries);
}

// The entries of an offset table in the order they are written.
template <typename Key>
std::map<std::uint32_t, Key> ByOffset(const std::map<Key, std::uint32_t>& offsets)
{
    // Each item owns its own offset range, so no two offsets are equal and emplace drops nothing;
    // iteration is in ascending offset, which keeps PadTo moving forward.
    std::map<std::uint32_t, Key> ordered;
    for (const auto& [key, offset] : offsets) {
        ordered.emplace(offset, key);
    }
    return ordered;
}

// Builds the ".rsrc" section: all directories breadth first, then the name strings, then the
// data entries, then the data, each blob 8-byte aligned.
class ResourceSectionWriter {
public:
    // Keeps a reference, so the tree and the data vectors its leaves point to must outlive Write.
    explicit ResourceSectionWriter(const TypeLevel& tree) : tree_(tree) {}

    std::vector<std::uint8_t> Write()
    {
        // PlanLayout must come first: every later step looks offsets up with at(), which throws
        // for anything that was not planned.
        PlanLayout();
        WriteDirectories();
        WriteStrings();
        WriteDataEntries();
        WriteData();
        // The buffer is moved out, so a writer produces its section once.
        return std::move(out_.Data());
    }

private:
    void PlanLayout()
    {
        // Offsets count from the section start: the root directory first, then one name directory
        // per type, in type order.
        std::uint32_t offset = DirectorySize(tree_.size());
        for (const auto& [type, names] : tree_) {
            typeDirectoryOffset_[&names] = offset;
            offset += DirectorySize(names.size());
        }
        // Language directories follow in the same nested order that WriteDirectories emits, so
        // planned and written offsets agree.
        for (const auto& [type, names] : tree_) {
            for (const auto& [name, languages] : names) {
                nameDirectoryOffset_[&languages] = offset;
                offset += DirectorySize(languages.size());
            }
        }
        // Name strings follow the directories; a name used in several places is stored once and
        // shared.
        for (const auto& [type, names] : tree_) {
            AddString(type, offset);
            for (const auto& [name, languages] : names) {
                AddString(name, offset);
            }
        }
        // Data entries begin on a 4-byte boundary after the variable-length strings.
        offset = AlignUp(offset, 4);
        for (const auto& [type, names] : tree_) {
            for (const auto& [name, languages] : names) {
                for (const auto& [language, data] : languages) {
                    // Each 16-byte entry holds RVA, size, code page and a reserved word;
                    // dataOrder_ keeps tree order for placing the blobs.
                    dataEntryOffset_[data] = offset;
                    offset += 16;
                    dataOrder_.push_back(data);
                }
            }
        }
        for (const std::vector<std::uint8_t>* data : dataOrder_) {
            // Each blob starts 8-byte aligned; entries ending at 0x6C put the first blob at 0x70.
            offset = AlignUp(offset, 8);
            dataOffset_[data] = offset;
            offset += static_cast<std::uint32_t>(data->size());
        }
    }

    void AddString(const ResourceKey& key, std::uint32_t& offset)
    {
        if (const auto* name = std::get_if<std::u16string>(&key)) {
            if (!stringOffset_.count(*name)) {
                stringOffset_[*name] = offset;
                // A name is stored as a 16-bit length and then that many UTF-16 units, with no
                // terminator: "ICON" takes 2 + 8 = 10 bytes.
                offset += static_cast<std::uint32_t>(2 + 2 * name->size());
            }
        }
    }

    std::uint32_t NameField(const ResourceKey& key) const
    {
        if (const auto* name = std::get_if<std::u16string>(&key)) {
            // at() requires that AddString saw this name during planning.
            return kHighBit | stringOffset_.at(*name);
        }
        // A numeric id sits in the low 16 bits with the high bit clear.
        return std::get<std::uint16_t>(key);
    }

    template <typename Map> void DirectoryHeader(const Map& entries)
    {
        // Only the type and name levels can hold named keys; at the language level the keys are
        // plain numbers and if constexpr leaves the count at zero.
        std::uint16_t named = 0;
        for (const auto& [key, value] : entries) {
            if constexpr (std::is_same_v<typename Map::key_type, ResourceKey>) {
                named += std::holds_alternative<std::u16string>(key) ? 1 : 0;
            }
        }
        out_.U32(0); // characteristics
        out_.U32(0); // time stamp: none, so that builds are reproducible
        // Major and minor version are both written as zero.
        out_.U16(0);
        out_.U16(0);
        out_.U16(named);
        // The rest are ids, and KeyOrder has already placed every named entry ahead of them.
        out_.U16(static_cast<std::uint16_t>(entries.size() - named));
    }

    void WriteDirectories()
    {
        DirectoryHeader(tree_);
        for (const auto& [type, names] : tree_) {
            out_.U32(NameField(type));
            // Entries pointing at subdirectories carry the high bit.
            out_.U32(kHighBit | typeDirectoryOffset_.at(&names));
        }
        for (const auto& [type, names] : tree_) {
            DirectoryHeader(names);
            for (const auto& [name, languages] : names) {
                out_.U32(NameField(name));
                out_.U32(kHighBit | nameDirectoryOffset_.at(&languages));
            }
        }
        for (const auto& [type, names] : tree_) {
            for (const auto& [name, languages] : names) {
                DirectoryHeader(languages);
                for (const auto& [language, data] : languages) {
                    // Language entries name the language id and point at a data entry with the
                    // high bit clear, which marks a leaf.
                    out_.U32(language);
                    out_.U32(dataEntryOffset_.at(data));
                }
            }
        }
    }

    void WriteStrings()
    {
        for (const auto& [offset, name] : ByOffset(stringOffset_)) {
            out_.PadTo(offset);
            out_.U16(static_cast<std::uint16_t>(name.size()));
            for (char16_t c : name) {
                out_.U16(c);
            }
        }
    }

    void WriteDataEntries()
    {
        for (const auto& [offset, data] : ByOffset(dataEntryOffset_)) {
            out_.PadTo(offset);
            // The data entry holds an RVA, not a section offset: a blob at section offset 0x70
            // gets 0x1070.
            out_.U32(kResourceRva + dataOffset_.at(data));
            out_.U32(static_cast<std::uint32_t>(data->size()));
            out_.U32(0); // code page
            out_.U32(0);
        }
    }

    void WriteData()
    {
        for (const auto& [offset, data] : ByOffset(dataOffset_)) {
            // Gaps left by the 8-byte alignment between blobs are filled with zeros.
            out_.PadTo(offset);
            out_.Append(data->data(), data->size());
        }
    }

    const TypeLevel& tree_;
    Bytes out_;
    std::map<const NameLevel*, std::uint32_t> typeDirectoryOffset_;
    std::map<const LanguageLevel*, std::uint32_t> nameDirectoryOffset_;
    std::map<std::u16string, std::uint32_t> stringOffset_;
    std::map<const std::vector<std::uint8_t>*, std::uint32_t> dataEntryOffset_;
    std::map<const std::vector<std::uint8_t>*, std::uint32_t> dataOffset_;
    std::vector<const std::vector<std::uint8_t>*> dataOrder_;
};

void WriteDosHeader(Bytes& out)
{
    // e_lfanew at 0x3C points at the PE signature; the stub and message start at 0x40.
    out.U16(0x5A4D); // "MZ"
    out.U16(0x90);   // bytes on the last page
    out.U16(3);      // pages
    out.U16(0);      // relocations
    out.U16(4);      // header paragraphs
    out.U16(0);
    out.U16(0xFFFF);
    out.U16(0);
    out.U16(0xB8);
    out.PadTo(0x18);
    out.U16(0x40); // relocation table offset
    out.PadTo(0x3C);
    out.U32(kPeOffset);
    out.Append(kDosStub, sizeof kDosStub);
    out.Append(reinterpret_cast<const std::uint8_t*>(kDosMessage.data()), kDosMessage.size());
    // 64 header bytes, 14 stub bytes and 43 message bytes end at 121, below kPeOffset, so this
    // only adds zeros.
    out.PadTo(kPeOffset);
}

void WritePeHeaders(Bytes& out, std::uint32_t sectionSize)
{
    // The DOS part, the PE signature, the 20-byte file header, the optional header and one 40-byte
    // section header: 0x80 + 4 + 20 + 224 + 40 = 416, rounded up to 512.
    const std::uint32_t headersSize =
        AlignUp(kPeOffset + 4 + 20 + kOptionalHeaderSize + 40, kFileAlignment);
    // The section's raw size on disk, padded to file alignment.
    const std::uint32_t rawSize = AlignUp(sectionSize, kFileAlignment);

    out.U32(0x00004550); // "PE\0\0"
    out.U16(0x014C);     // i386
    out.U16(1);          // one section
    out.U32(0);          // time stamp
    out.U32(0);          // symbol table
    out.U32(0);
    out.U16(kOptionalHeaderSize);
    out.U16(0x2102); // executable image, 32-bit machine, DLL

    out.U16(0x010B); // PE32
    out.U8(14);      // linker version
    out.U8(0);
    out.U32(0);       // size of code
    out.U32(rawSize); // size of initialised data
    out.U32(0);
    out.U32(0);                 // no entry point
    out.U32(kSectionAlignment); // base of code
    out.U32(kSectionAlignment); // base of data
    out.U32(kImageBase);
    out.U32(kSectionAlignment);
    out.U32(kFileAlignment);
    out.U16(6); // operating system version
    out.U16(0);
    out.U16(0); // image version
    out.U16(0);
    out.U16(6); // subsystem version
    out.U16(0);
    out.U32(0);
    // Headers page plus the section rounded up to pages; max with 1 gives an empty section one
    // page, and a 0x1234-byte section gives 0x1000 + 0x2000 = 0x3000.
    out.U32(kResourceRva + AlignUp(std::max(sectionSize, 1u), kSectionAlignment)); // size of image
    out.U32(headersSize);
    out.U32(0);      // checksum, filled in at the end
    out.U16(2);      // Windows GUI subsystem
    out.U16(0x0500); // NX compatible, no SEH
    out.U32(0x100000);
    out.U32(0x1000);
    out.U32(0x100000);
    out.U32(0x1000);
    out.U32(0); // loader flags
    out.U32(16);
    for (int i = 0; i < 16; ++i) {
        // Only data directory 2, the resource directory, is set, and it covers the whole section.
        out.U32(i == 2 ? kResourceRva : 0);
        out.U32(i == 2 ? sectionSize : 0);
    }

    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    out.Append(reinterpret_cast<const std::uint8_t*>(name), 8);
    // Virtual size is the exact section size; raw size is padded, and raw data starts right after
    // the headers.
    out.U32(sectionSize);
    out.U32(kResourceRva);
    out.U32(rawSize);
    out.U32(headersSize);
    out.U32(0); // relocations
    out.U32(0); // line numbers
    out.U16(0);
    out.U16(0);
    out.U32(0x40000040); // initialised data, readable
    // The buffer now ends exactly at headersSize, where the section bytes go.
    out.PadTo(headersSize);
}

// The PE checksum: 16-bit one's complement style sum of the file, plus its length.
std::uint32_t PeChecksum(const std::vector<std::uint8_t>& file)
{
    std::uint64_t sum = 0;
    // Adds little-endian 16-bit words and folds the carry back in after each addition, so the sum
    // stays below 0x20000.
    for (std::size_t i = 0; i + 1 < file.size(); i += 2) {
        sum += file[i] | (file[i + 1] << 8);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    if (file.size() % 2 != 0) {
        // A trailing odd byte counts as a word with a zero high byte.
        sum += file.back();
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    // After a final fold the file length is added.
    return static_cast<std::uint32_t>(sum + file.size());
}

} // namespace

std::vector<std::uint8_t> BuildResourceDll(const std::vector<Resource>& resources)
{
    // A later resource with the same type, name and language overwrites the earlier pointer;
    // leaves point into `resources`, which stays alive until Write returns.
    TypeLevel tree;
    for (const Resource& resource : resources) {
        tree[Normalised(resource.type)][Normalised(resource.name)][resource.language] =
            &resource.data;
    }
    // The section is built first because the headers need its size.
    const std::vector<std::uint8_t> section = ResourceSectionWriter(tree).Write();

    Bytes out;
    WriteDosHeader(out);
    WritePeHeaders(out, static_cast<std::uint32_t>(section.size()));
    out.Append(section.data(), section.size());
    // The file length is padded so it matches the raw size given in the section header.
    out.Align(kFileAlignment);
    // The checksum field is 64 bytes into the optional header, which follows the 4-byte signature
    // and 20-byte file header: 0x80 + 88 = 0xD8.
    const std::uint32_t checksumAt = kPeOffset + 4 + 20 + 64;
    // Computed while that field still holds the zero written by WritePeHeaders.
    out.PutU32(checksumAt, PeChecksum(out.Data()));
    return std::move(out.Data());
}

} // namespace korvex::tools
