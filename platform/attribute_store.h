#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

namespace korvex::platform {

// Where a file system keeps the Windows attribute bits of platform/file_system.h. The
// read-only bit lives in the write permission bits and the directory bit in the file type on
// every file system; hidden, system and archive need a file system that stores them.
class AttributeStore {
public:
    virtual ~AttributeStore() = default;

    // The attribute bits of the file or folder (following symbolic links); nothing when the
    // path does not exist.
    virtual std::optional<std::uint32_t> Get(const std::string& path) const = 0;

    // Applies the bits the store can hold; the directory bit is ignored. False when the path
    // does not exist or its permissions cannot be changed.
    virtual bool Set(const std::string& path, std::uint32_t attributes) const = 0;
};

// Any POSIX file system: read-only and directory only; hidden, system and archive are dropped.
class PosixAttributeStore final : public AttributeStore {
public:
    std::optional<std::uint32_t> Get(const std::string& path) const override;
    bool Set(const std::string& path, std::uint32_t attributes) const override;
};

// FAT (vfat) mounts: as the POSIX store, plus hidden, system and archive through the FAT
// attribute ioctls. Where the driver refuses them (setting the system bit needs a privilege)
// those bits are dropped and the result is that of the POSIX part.
class FatAttributeStore final : public AttributeStore {
public:
    std::optional<std::uint32_t> Get(const std::string& path) const override;
    bool Set(const std::string& path, std::uint32_t attributes) const override;

private:
    PosixAttributeStore posix_;
};

// The store for the file system holding the path: the FAT store on vfat mounts, else POSIX.
const AttributeStore& AttributeStoreFor(const std::string& path);

// Attribute bits of a file of the given mode: read-only when the owner may not write,
// directory from the type, 0x80 (normal) for a file without other bits.
std::uint32_t AttributesFromMode(mode_t mode);

// The permission bits that carry the read-only bit: setting it clears every write bit;
// clearing it on a file without owner write gives owner write back, and group and other write
// as far as the umask allows; a file that is writable already keeps its mode.
mode_t ModeForAttributes(mode_t mode, std::uint32_t attributes, mode_t umask);

// Merges the hidden, system and archive bits of a FAT attribute byte into POSIX-derived bits.
std::uint32_t MergeFatAttributes(std::uint32_t posixAttributes, std::uint32_t fatAttributes);

// The FAT attribute byte to store for the attribute bits of a file or folder.
std::uint32_t FatAttributesFor(std::uint32_t attributes, bool isDirectory);

// The process's file-creation mask, read without changing it.
mode_t CurrentUmask();

} // namespace korvex::platform
